#pragma once
#include <sys/types.h>

#include <vector>

// While it lives, a process that runs as root acts as the user "nobody"
// (its effective user, group and supplementary groups), so file permissions
// bind as they do for any user; root comes back when it ends. A process that
// is not root is left as it is.
class Unprivileged {
 public:
  Unprivileged();
  ~Unprivileged();
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // False when root could not take the other identity.
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
  bool switched_ = false;
  std::vector<gid_t> groups_;
};
