// Refuses the close commands of the edited document's frame and tells the
// host instead, which answers later by CarryOut (Yes or No) or by nothing
// (Cancel: the workbook stays open). A close listener cannot do this: it hears
// of the close only once the window is gone.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_CLOSE_GUARD_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_CLOSE_GUARD_H

#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProviderInterceptor.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XInterceptorInfo.hpp>
#include <cppuhelper/implbase3.hxx>

#include <memory>
#include <mutex>

#include "app/tools/spreadsheet/calc/session_events.h"

namespace calc {

namespace uno = com::sun::star::uno;
namespace frame = com::sun::star::frame;

class CloseGuard : public cppu::WeakImplHelper3<frame::XDispatchProviderInterceptor, frame::XInterceptorInfo,
                                                frame::XDispatch> {
 public:
  explicit CloseGuard(std::shared_ptr<SessionEvents> events) : events_(std::move(events)) {}

  void Register(const uno::Reference<frame::XFrame>& frame);
  // Stops refusing, then runs the close the user asked for last (".uno:CloseDoc"
  // when none was), so the office ends the document as it would have.
  void CarryOut();
  // Stops refusing; the document stays as it is.
  void Unregister() noexcept;

  // XDispatchProvider
  uno::Reference<frame::XDispatch> SAL_CALL queryDispatch(const com::sun::star::util::URL& url,
                                                          const rtl::OUString& target,
                                                          sal_Int32 flags) override;
  uno::Sequence<uno::Reference<frame::XDispatch>> SAL_CALL
  queryDispatches(const uno::Sequence<frame::DispatchDescriptor>& requests) override;
  // XDispatchProviderInterceptor
  uno::Reference<frame::XDispatchProvider> SAL_CALL getSlaveDispatchProvider() override;
  void SAL_CALL setSlaveDispatchProvider(const uno::Reference<frame::XDispatchProvider>& p) override;
  uno::Reference<frame::XDispatchProvider> SAL_CALL getMasterDispatchProvider() override;
  void SAL_CALL setMasterDispatchProvider(const uno::Reference<frame::XDispatchProvider>& p) override;
  // XInterceptorInfo: only the close commands come here.
  uno::Sequence<rtl::OUString> SAL_CALL getInterceptedURLs() override;
  // XDispatch
  void SAL_CALL dispatch(const com::sun::star::util::URL& url,
                         const uno::Sequence<com::sun::star::beans::PropertyValue>& args) override;
  void SAL_CALL addStatusListener(const uno::Reference<frame::XStatusListener>& listener,
                                  const com::sun::star::util::URL& url) override;
  void SAL_CALL removeStatusListener(const uno::Reference<frame::XStatusListener>& listener,
                                     const com::sun::star::util::URL& url) override;

 private:
  static bool IsClose(const rtl::OUString& complete);

  std::shared_ptr<SessionEvents> events_;
  std::mutex mutex_;  // guards the members below
  bool armed_ = false;
  uno::Reference<frame::XFrame> frame_;
  uno::Reference<frame::XDispatchProvider> slave_;
  uno::Reference<frame::XDispatchProvider> master_;
  com::sun::star::util::URL asked_;  // the close the user asked for last
};

}  // namespace calc

#endif
