// Writes a whole buffer to a descriptor: partial writes go on, a signal's
// interruption is retried.  False, with errno as the system left it, when
// a write fails.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

namespace volide {

inline bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace volide
