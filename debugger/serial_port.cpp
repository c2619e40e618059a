/*
 * Opens a serial terminal device for the debug link in raw 8-bit mode without flow control, holds
 * it exclusively, and restores its saved settings on Close. Reads come from a small buffer
 * refilled by one read() once poll() reports data within kReadTimeoutMs; writes retry on a full
 * line until kWriteTimeoutMs. A hang-up, a device error, end of file, EIO or ENXIO sets lost_.
 * Failures in Open close the descriptor and keep a PortError with the errno text. ResetPulse drops
 * DTR for the hold time or, when the modem lines fail, sets speed 0 for it.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace volmar::debugger {

namespace {

// Character devices of pseudo-terminal slaves (/dev/pts/N): majors 136 to
// 143 on Linux.
bool IsPseudoTerminalDevice(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

// Any speed other than 9600 maps to 19200.
speed_t SpeedCode(volmar::LineSpeed speed) { return volmar::BaudOf(speed) == 9600 ? B9600 : B19200; }

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) {
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  // After EINTR, nanosleep resumes with the remaining time left in t.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

const char* PortErrorText(PortError error) {
  switch (error) {
    case PortError::None: return "no error";
    case PortError::Open: return "cannot open the device";
    case PortError::NotTerminal: return "the device is no serial line";
    case PortError::Busy: return "another program uses the device";
    case PortError::Configure: return "cannot set the line settings";
    case PortError::Speed: return "the device refused the line speed";
  }
  return "unknown error";
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Fail(PortError error, const std::string& what) {
  error_ = error;
  // The errno text is taken before close() can change errno. Fail always returns false, so callers
  // can return its result.
  detail_ = what.empty() ? std::string(std::strerror(errno)) : what + ": " + std::strerror(errno);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  haveSaved_ = false;
  return false;
}

bool SerialPort::Open(const std::string& path, volmar::LineSpeed speed) {
  Close();
  path_ = path;
  error_ = PortError::None;
  detail_.clear();
  lost_ = false;
  head_ = tail_ = 0;
  // O_NONBLOCK keeps open from waiting for carrier and makes reads and writes return EAGAIN; all
  // waiting is done through poll.
  do fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Fail(PortError::Open, "");
  if (!::isatty(fd_)) return Fail(PortError::NotTerminal, "");
  pseudoTerminal_ = IsPseudoTerminalDevice(fd_);
  // Exclusive: no second open of the terminal, and no second program of
  // ours on it.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(PortError::Busy, "");
  if (::ioctl(fd_, TIOCEXCL) != 0) return Fail(PortError::Busy, "TIOCEXCL");
  if (::tcgetattr(fd_, &saved_) != 0) return Fail(PortError::Configure, "tcgetattr");
  haveSaved_ = true;

  termios t = saved_;
  ::cfmakeraw(&t);
  // HUPCL is cleared so that closing does not drop the modem lines.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK);
  // VMIN and VTIME at 0 make read return at once with whatever is queued.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, SpeedCode(speed)) != 0 || ::cfsetospeed(&t, SpeedCode(speed)) != 0 ||
      ::tcsetattr(fd_, TCSANOW, &t) != 0)
    return Fail(PortError::Configure, "tcsetattr");
  termios back{};
  // The speed is read back because tcsetattr reports success when any of the requested changes
  // took effect.
  if (::tcgetattr(fd_, &back) != 0 || ::cfgetospeed(&back) != SpeedCode(speed))
    return Fail(PortError::Speed, "");
  // DTR and RTS up (a pseudo-terminal has no modem lines), then a clean
  // receive buffer.
  modemLines_ = ModemLine(TIOCMBIS, TIOCM_DTR | TIOCM_RTS);
  ::tcflush(fd_, TCIFLUSH);
  // modemLines_ keeps whether DTR and RTS could be raised.
  return true;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  ::tcflush(fd_, TCIFLUSH);
  // The settings found at open are restored only when they were saved.
  if (haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
  ::close(fd_);
  fd_ = -1;
  haveSaved_ = false;
  head_ = tail_ = 0;
}

bool SerialPort::ModemLine(unsigned long request, int bits) {
  int value = bits;
  return ::ioctl(fd_, request, &value) == 0;
}

bool SerialPort::WaitFor(short events, int timeoutMs) {
  // A fixed deadline keeps EINTR retries from lengthening the wait.
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    // When left is 0, poll runs once with no wait.
    if (left < 0) return false;
    pollfd p{fd_, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) return false;
    if (p.revents & events) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The device is gone: nothing will come, but a read still takes its
      // time so that no caller spins.
      lost_ = true;
      const std::int64_t rest = deadline - NowMs();
      if (rest > 0) SleepMs(static_cast<int>(rest));
      return false;
    }
  }
}

int SerialPort::ReadByte() {
  if (fd_ < 0) return -1;
  // The buffer is refilled only when empty; -1 means nothing came within kReadTimeoutMs or the
  // device failed.
  if (head_ == tail_) {
    head_ = tail_ = 0;
    if (!WaitFor(POLLIN, kReadTimeoutMs)) return -1;
    ssize_t n;
    do n = ::read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      // End of file or a real error marks the device lost; EAGAIN only means nothing was there.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) lost_ = true;
      return -1;
    }
    tail_ = static_cast<int>(n);
  }
  return buffer_[head_++];
}

bool SerialPort::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) return false;
  const std::int64_t deadline = NowMs() + kWriteTimeoutMs;
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN and EWOULDBLOCK fall through to wait for room until the deadline.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (errno == EIO || errno == ENXIO) lost_ = true;
      return false;
    }
    const std::int64_t left = deadline - NowMs();
    if (left <= 0 || !WaitFor(POLLOUT, static_cast<int>(left))) return false;
  }
}

void SerialPort::Purge() {
  // Drops both the buffered bytes and the kernel's input queue.
  head_ = tail_ = 0;
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool SerialPort::SetSpeed(volmar::LineSpeed speed) {
  if (fd_ < 0) return false;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  if (::cfsetispeed(&t, SpeedCode(speed)) != 0 || ::cfsetospeed(&t, SpeedCode(speed)) != 0 ||
      ::tcsetattr(fd_, TCSANOW, &t) != 0)
    return false;
  termios back{};
  return ::tcgetattr(fd_, &back) == 0 && ::cfgetospeed(&back) == SpeedCode(speed);
}

void SerialPort::ResetPulse(int holdMs) {
  if (fd_ < 0) return;
  // Clearing DTR for holdMs, then raising it again, makes the pulse.
  if (ModemLine(TIOCMBIC, TIOCM_DTR)) {
    SleepMs(holdMs);
    ModemLine(TIOCMBIS, TIOCM_DTR);
    return;
  }
  // No modem lines: speed 0 for the time of the pulse, then the speed again.
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return;
  const termios normal = t;
  ::cfsetospeed(&t, B0);
  ::cfsetispeed(&t, B0);
  ::tcsetattr(fd_, TCSANOW, &t);
  SleepMs(holdMs);
  ::tcsetattr(fd_, TCSANOW, &normal);
}

}  // namespace volmar::debugger
