#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace volsim {

namespace {

std::int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often the line settings are looked at for a reset by B0.
constexpr std::int64_t kLineCheckUs = 10'000;

}  // namespace

int BaudOfSpeedCode(unsigned code) {
  switch (code) {
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

PtyServer::~PtyServer() { Close(); }

void PtyServer::Close() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool PtyServer::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (name == nullptr) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  path_ = name;
  // Raw 8N1 at 9600 baud until the host configures the line itself, so
  // that nothing echoes or translates the module's bytes.
  termios t{};
  if (tcgetattr(master_, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(master_, TCSANOW, &t);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyServer::Serve(ModuleLink& link, const ServeOptions& options, std::atomic<int>* stop,
                      std::atomic<int>* reset) {
  LinePacer pacer(options.baud);
  FaultyLine faults(options.faults);
  // The module's bytes leave through the faulty line, late if it says so.
  auto send = [&](const Bytes& bytes, std::int64_t nowUs) {
    if (bytes.empty()) return;
    pacer.Push(faults.Outgoing(bytes), nowUs + static_cast<std::int64_t>(faults.DelayMs()) * 1000);
  };
  bool held = false;          // the line speed is 0: module held in reset
  std::int64_t nextLineCheck = 0;
  const std::int64_t start = NowUs();
  auto nowMs = [&] { return (NowUs() - start) / 1000; };

  // The line settings: speed 0 holds the module in reset, any other speed
  // releases it (and paces its bytes when asked to).
  auto lookAtLine = [&](std::int64_t now) {
    nextLineCheck = now + kLineCheckUs;
    termios t{};
    if (tcgetattr(master_, &t) != 0) return;
    const speed_t speed = cfgetospeed(&t);
    if (speed == B0 && !held) {
      held = true;
      link.HoldReset();
      pacer = LinePacer(pacer.Baud());
    } else if (speed != B0 && held) {
      held = false;
      send(link.Reset(nowMs()), now);
    }
    if (options.paceAtLineSpeed) {
      const int baud = BaudOfSpeedCode(static_cast<unsigned>(speed));
      if (baud != pacer.Baud()) pacer.SetBaud(baud);
    }
  };

  send(link.Reset(nowMs()), NowUs());  // power-on
  while (!stop->load()) {
    std::int64_t now = NowUs();
    if (reset->exchange(0) != 0) {
      held = false;
      pacer = LinePacer(pacer.Baud());
      send(link.Reset(nowMs()), now);
    }
    if (now >= nextLineCheck) lookAtLine(now);

    // Sleep until a host byte comes, the module has something to do, a
    // paced byte may leave, or the line is due for a look.
    std::int64_t wakeUs = nextLineCheck;
    const std::int64_t dueMs = link.NextDueMs(nowMs());
    wakeUs = std::min(wakeUs, start + dueMs * 1000);
    if (pacer.NextDueUs() >= 0) wakeUs = std::min(wakeUs, pacer.NextDueUs());
    const std::int64_t waitUs = wakeUs - NowUs();
    const int timeoutMs = waitUs <= 0 ? 0 : static_cast<int>((waitUs + 999) / 1000);

    pollfd pfd{master_, POLLIN, 0};
    const int ready = poll(&pfd, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN)) {
      // No host has the line open: the module talks to an unplugged cable.
      pacer.Pop(NowUs() + 1'000'000'000LL);
      (void)link.Poll(nowMs());
      usleep(50'000);
      continue;
    }
    if (ready > 0 && (pfd.revents & POLLIN)) {
      // The line first: a host that releases the reset line and writes at
      // once (its first command after a reset pulse) set the speed before
      // it wrote, so the module is out of reset before it hears the byte,
      // as a real module is the moment its reset line rises -- however
      // late this thread got to run.
      lookAtLine(NowUs());
      std::uint8_t buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) send(link.Receive(faults.Incoming(buffer[i]), nowMs()), NowUs());
    }
    send(link.Poll(nowMs()), NowUs());
    std::string fault;
    int faultAt = -1;
    if (link.TakeFault(fault, faultAt) && options.onFault) options.onFault(fault, faultAt);

    // A serial line has no flow control: what the host does not take in
    // (its buffer full, or nobody there) is lost.
    const Bytes out = pacer.Pop(NowUs());
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t w = write(master_, out.data() + done, out.size() - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (!(w < 0 && errno == EINTR)) {
        break;
      }
    }
  }
}

}  // namespace volsim
