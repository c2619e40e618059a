// Small shared pieces of the engine: the loaded program as the threads
// share it, the status registers, and the value dialog's request.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "debugger_settings.h"
#include "program_image.h"
#include "session_listener.h"

namespace volmar::debugger {

// The current program image, replaced whole by a load; a reader keeps the
// image it took for as long as it needs it.
class ImageHolder {
 public:
  ImageHolder() : image_(std::make_shared<const ProgramImage>()) {}
  std::shared_ptr<const ProgramImage> Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return image_;
  }
  void Replace(std::shared_ptr<const ProgramImage> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    image_ = std::move(image);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ProgramImage> image_;
};

// The status registers the last status read left (link thread writes,
// anyone reads); -1 where a read failed.
class StatusRegisters {
 public:
  Registers Snapshot() const { return Registers{pc.load(), tr.load(), sp.load(), mp.load()}; }
  std::atomic<int> pc{-1}, tr{-1}, sp{-1}, mp{-1};
};

// What Examine and Change act on: set by the user-interface thread before
// the command, used by the link thread.
struct ValueRequest {
  std::atomic<int> location{255};  // ExaminedLocation
  std::atomic<ValueSize> size{ValueSize::Byte};
  std::atomic<long> newValue{0};          // NewValue
  std::atomic<double> newFloatValue{0.0};  // NewFloatValue
};

}  // namespace volmar::debugger
