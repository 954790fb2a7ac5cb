/*
 * Runs one callable on a pthread that begins on a CPU other than the caller's where the affinity
 * calls allow it. Start stores the callable and the caller's CPU mask in the object before
 * creating the thread, because Main reads both from there. Start refuses further work until Join
 * has ended the thread.
 */
#include "engine/base/side_thread.h"

#include <sched.h>

#include <utility>

namespace lexiscope::base {

bool SideThread::Start(std::function<void()> body) {
    if (running_ || !body) return false;
    body_ = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    restore_ = false;
    if (pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) == 0) {
        const int here = sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &allowed_) && CPU_COUNT(&allowed_) > 1) {
            cpu_set_t elsewhere = allowed_;
            CPU_CLR(here, &elsewhere);
            restore_ = pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
        }
    }
    int rc = pthread_create(&thread_, &attr, &SideThread::Main, this);
    if (rc != 0 && restore_) {
        // An affinity the system refuses still leaves the plain thread.
        restore_ = false;
        // The attributes still carry the refused CPU mask, so they are rebuilt with defaults
        // before the second attempt.
        pthread_attr_destroy(&attr);
        if (pthread_attr_init(&attr) != 0) return false;
        rc = pthread_create(&thread_, &attr, &SideThread::Main, this);
    }
    pthread_attr_destroy(&attr);
    running_ = rc == 0;
    if (!running_) body_ = nullptr;
    return running_;
}

void SideThread::Join() {
    if (!running_) return;
    pthread_join(thread_, nullptr);
    running_ = false;
    // Cleared only after the join, since the thread executes this very object.
    body_ = nullptr;
}

void* SideThread::Main(void* self) {
    auto* t = static_cast<SideThread*>(self);
    if (t->restore_) (void)pthread_setaffinity_np(pthread_self(), sizeof t->allowed_, &t->allowed_);
    t->body_();
    return nullptr;
}

}  // namespace lexiscope::base
