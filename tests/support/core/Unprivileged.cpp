#include "support/core/Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

Unprivileged::Unprivileged() {
  if (geteuid() != 0) return;
  const passwd* nobody = getpwnam("nobody");
  const int count = getgroups(0, nullptr);
  if (!nobody || count < 0) {
    ok_ = false;
    return;
  }
  groups_.resize(size_t(count));
  if (getgroups(count, groups_.data()) != count || setgroups(0, nullptr) != 0) {
    ok_ = false;
    return;
  }
  switched_ = true;
  // The group first: once the user is nobody, the group can't be changed.
  ok_ = setegid(nobody->pw_gid) == 0 && seteuid(nobody->pw_uid) == 0;
}

Unprivileged::~Unprivileged() {
  if (!switched_) return;
  // The saved user is still root, so the way back is open.
  if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(groups_.size(), groups_.data()) != 0) _exit(111);
}
