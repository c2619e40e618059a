/*
 * Runs the compile dialog's compile on a kestrel::Compiler, with its report going to a ReportSink.
 * The headless path reuses that same run with a sink that writes each line to a stream, then turns
 * the result into an exit status.
 */
#include "compile_host.h"

namespace volide {

namespace {

// Prints every report line; the counters are the dialog's labels and have
// no place on a console.
class StreamSink : public kestrel::ReportSink {
 public:
  explicit StreamSink(std::FILE* out) : out_(out) {}
  void AddReportLine(const std::string& text, kestrel::LineKind) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace

kestrel::CompileResult RunDialogCompile(kestrel::Compiler& compiler, const std::string& primaryPath, bool optimizeJumps,
                                        bool optimizeAssignments, kestrel::ReportSink& sink, bool writeLineDepths) {
  sink.AddReportLine(kCompileBanner, kestrel::LineKind::Phase);
  kestrel::CompileOptions options;
  // The compiler sees at most the first 255 bytes of the path; a shorter path passes whole.
  options.primaryPath = primaryPath.substr(0, 255);
  options.optimizeJumps = optimizeJumps;
  options.optimizeAssignments = optimizeAssignments;
  options.verbose = false;
  options.writeLineDepths = writeLineDepths;
  return compiler.Run(options, sink);
}

int HeadlessCompile(const std::string& primaryPath, std::FILE* out, bool writeLineDepths) {
  StreamSink sink(out);
  // A fresh Compiler on each call, so no settings carry over from an earlier run.
  kestrel::Compiler compiler;
  const kestrel::CompileResult result = RunDialogCompile(compiler, primaryPath, true, true, sink, writeLineDepths);
  // The report is written out before the status is returned.
  std::fflush(out);
  return kestrel::CompileExitStatus(result);
}

}  // namespace volide
