/*
 * Intercepts the close and quit commands of one frame. While armed, queryDispatch answers those
 * commands with the guard itself; its dispatch records the command and reports Closing instead of
 * closing, and every other command goes to the slave provider. Register arms the guard and
 * installs it, and Unregister disarms and removes it. CarryOut disarms, then dispatches the last
 * asked close through the frame so the office runs it unintercepted. One mutex guards the shared
 * state, and every call into the office or the host is made outside it.
 */
#include "app/tools/spreadsheet/calc/close_guard.h"

#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XDispatchProviderInterception.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>

namespace calc {

using namespace com::sun::star;
using rtl::OUString;

namespace {

// The window manager's close, Ctrl+W, the File menu's Close and quitting the
// office program.
const char* const kCloseCommands[] = {".uno:CloseFrame", ".uno:CloseWin", ".uno:CloseDoc", ".uno:Quit"};

// Example: ".uno:CloseDoc" gives Protocol ".uno:" and Path "CloseDoc", with Main equal to
// Complete.
util::URL CommandUrl(const char* command) {
  util::URL url;
  url.Complete = OUString::createFromAscii(command);
  url.Main = url.Complete;
  url.Protocol = ".uno:";
  url.Path = url.Complete.copy(url.Protocol.getLength());
  return url;
}

}  // namespace

// Only an exact ASCII match of the whole command counts.
bool CloseGuard::IsClose(const OUString& complete) {
  for (const char* c : kCloseCommands)
    if (complete.equalsAscii(c)) return true;
  return false;
}

void CloseGuard::Register(const uno::Reference<frame::XFrame>& frame) {
  {
    // The guard is armed before it is registered, so a close queried while registration runs is
    // already refused.
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = frame;
    armed_ = true;
  }
  uno::Reference<frame::XDispatchProviderInterception>(frame, uno::UNO_QUERY_THROW)
      ->registerDispatchProviderInterceptor(this);
}

// A second call finds frame_ empty and returns. Releasing happens outside the lock.
void CloseGuard::Unregister() noexcept {
  uno::Reference<frame::XFrame> frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    frame = frame_;
    frame_.clear();
  }
  if (!frame.is()) return;
  try {
    uno::Reference<frame::XDispatchProviderInterception>(frame, uno::UNO_QUERY_THROW)
        ->releaseDispatchProviderInterceptor(this);
  } catch (const uno::Exception&) {
    // The frame is gone already: nothing is left to refuse.
  }
}

void CloseGuard::CarryOut() {
  uno::Reference<frame::XFrame> frame;
  util::URL url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The frame and the command are taken before Unregister clears frame_.
    frame = frame_;
    url = asked_.Complete.isEmpty() ? CommandUrl(".uno:CloseDoc") : asked_;
  }
  // Disarming first keeps the close dispatched below from coming back to this guard.
  Unregister();
  if (!frame.is()) return;
  uno::Reference<frame::XDispatchProvider> provider(frame, uno::UNO_QUERY_THROW);
  // A null dispatch means the frame offers no such command, and nothing happens.
  uno::Reference<frame::XDispatch> d = provider->queryDispatch(url, "_self", 0);
  if (d.is()) d->dispatch(url, {});
}

uno::Reference<frame::XDispatch> CloseGuard::queryDispatch(const util::URL& url, const OUString& target,
                                                           sal_Int32 flags) {
  uno::Reference<frame::XDispatchProvider> slave;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only while armed does the guard answer close commands itself; disarmed, they fall through to
    // the slave.
    if (armed_ && IsClose(url.Complete)) return static_cast<frame::XDispatch*>(this);
    slave = slave_;
  }
  // With no slave, the command has no dispatch.
  return slave.is() ? slave->queryDispatch(url, target, flags) : nullptr;
}

uno::Sequence<uno::Reference<frame::XDispatch>> CloseGuard::queryDispatches(
    const uno::Sequence<frame::DispatchDescriptor>& requests) {
  uno::Sequence<uno::Reference<frame::XDispatch>> out(requests.getLength());
  auto* p = out.getArray();
  for (sal_Int32 i = 0; i < requests.getLength(); ++i)
    p[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
  return out;
}

uno::Reference<frame::XDispatchProvider> CloseGuard::getSlaveDispatchProvider() {
  std::lock_guard<std::mutex> lock(mutex_);
  return slave_;
}

void CloseGuard::setSlaveDispatchProvider(const uno::Reference<frame::XDispatchProvider>& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  slave_ = p;
}

uno::Reference<frame::XDispatchProvider> CloseGuard::getMasterDispatchProvider() {
  std::lock_guard<std::mutex> lock(mutex_);
  return master_;
}

void CloseGuard::setMasterDispatchProvider(const uno::Reference<frame::XDispatchProvider>& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  master_ = p;
}

uno::Sequence<OUString> CloseGuard::getInterceptedURLs() {
  // One entry for each close command, four in all.
  uno::Sequence<OUString> urls(std::size(kCloseCommands));
  auto* p = urls.getArray();
  for (const char* c : kCloseCommands) *p++ = OUString::createFromAscii(c);
  return urls;
}

void CloseGuard::dispatch(const util::URL& url, const uno::Sequence<beans::PropertyValue>&) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A dispatch arriving after disarming is dropped. Each dispatch overwrites asked_, so the last
    // request wins.
    if (!armed_) return;
    asked_ = url;
  }
  events_->Closing();
}

void CloseGuard::addStatusListener(const uno::Reference<frame::XStatusListener>& listener,
                                   const util::URL& url) {
  // The menu entries stay enabled while their commands come here.
  if (!listener.is()) return;
  frame::FeatureStateEvent state;
  state.FeatureURL = url;
  state.IsEnabled = true;
  // The state is sent once, on adding. No listener is kept, so nothing is sent later.
  state.Source = static_cast<cppu::OWeakObject*>(this);
  listener->statusChanged(state);
}

// There is nothing to remove, since listeners are never kept.
void CloseGuard::removeStatusListener(const uno::Reference<frame::XStatusListener>&, const util::URL&) {}

}  // namespace calc
