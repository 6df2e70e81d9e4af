// Calls that worker threads make on the window's thread. Each call is handed
// to that thread, and its caller waits until it has run (or, for a call sent,
// goes on at once), so calls of different workers never overlap. Stop releases every waiting caller and turns later
// calls into no-ops, so that the window can go while workers still run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace vexa {

class WindowThreadCalls {
 public:
  // Queues a task to run on the window's thread.
  using Post = std::function<void(std::function<void()> task)>;
  // True on the window's thread.
  using OnWindowThread = std::function<bool()>;

  WindowThreadCalls(Post post, OnWindowThread onWindowThread);
  WindowThreadCalls(const WindowThreadCalls&) = delete;
  WindowThreadCalls& operator=(const WindowThreadCalls&) = delete;

  // Runs `call` on the window's thread and waits until it has run (at once
  // when called there); true when it ran. False once stopped: a caller that
  // Stop releases never has its call run later. What the call throws is
  // thrown here, in its caller, and the window's thread goes on.
  bool Run(const std::function<void()>& call);

  // Hands `call` to the window's thread without waiting for it (runs it at
  // once when called there); it runs after the caller's earlier calls and
  // before its later ones, unless the calls stop first. False, with nothing
  // handed over, once stopped. A call that throws on the window's thread is
  // dropped there.
  bool Send(std::function<void()> call);

  // On the window's thread, before the window goes: releases every waiting
  // caller; later calls do nothing, and nothing is posted any more.
  void Stop();

 private:
  struct Pending;

  const Post post_;
  const OnWindowThread onWindowThread_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::set<std::shared_ptr<Pending>> pending_;
};

}  // namespace vexa
