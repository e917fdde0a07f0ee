// Waiting on the UI thread without blocking the workers that post to it.
#ifndef MIRABAR_APP_ENGINE_SERVE_POSTS_H
#define MIRABAR_APP_ENGINE_SERVE_POSTS_H

#include <functional>

// Runs a local event loop, without user input, until done() holds. Queued
// posts (the workers' news) are served meanwhile, so no worker waits for it.
// wake is set to a function that a "rested" post calls to check at once; a
// 100 ms timer checks as well. It also waits while the application is
// quitting, when event loops return at once.
void WaitServingPosts(const std::function<bool()>& done, std::function<void()>& wake);

#endif
