// One change of a controller's configuration made in several access steps
// stays one program's: the owner lock that its first step takes is kept
// between the steps, so that no other program takes the access there.
#pragma once

#include <cstdint>

class CController;

// While it lives, the owner of the calling thread's local requests keeps
// the controller's owner lock from the first access request that takes it,
// also while every step has given its access back; the lock is given up at
// its end when nothing is held then. Remote requests are owned by the
// service's session: for them it keeps nothing.
class AccessOwnerKeep {
public:
    explicit AccessOwnerKeep(const CController& controller);
    ~AccessOwnerKeep();
    AccessOwnerKeep(const AccessOwnerKeep&) = delete;
    AccessOwnerKeep& operator=(const AccessOwnerKeep&) = delete;

private:
    int controller_;
};
