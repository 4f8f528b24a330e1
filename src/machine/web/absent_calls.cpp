// System calls a page does not have, which the link code and the fault traps name. Each fails
// as a kernel without it would (ENOSYS), so what asks for it takes its "cannot" path.
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>

#include <cerrno>

extern "C" {

int epoll_create1(int) {
    errno = ENOSYS;
    return -1;
}

int epoll_ctl(int, int, int, epoll_event*) {
    errno = ENOSYS;
    return -1;
}

int ppoll(pollfd*, nfds_t, const timespec*, const sigset_t*) {
    errno = ENOSYS;
    return -1;
}

int sigaltstack(const stack_t*, stack_t*) {
    errno = ENOSYS;
    return -1;
}

} // extern "C"
