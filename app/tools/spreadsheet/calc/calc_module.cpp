// mb_calc.so: one live edit of a series in LibreOffice Calc (calc_api.h).
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/TerminationVetoException.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTerminateListener.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XModifyBroadcaster.hpp>
#include <com/sun/star/util/XModifyListener.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include <cstring>
#include <memory>

#include "app/tools/spreadsheet/calc/close_guard.h"
#include "app/tools/spreadsheet/calc/office_link.h"
#include "app/tools/spreadsheet/calc/session_events.h"
#include "app/tools/spreadsheet/calc/sheet_io.h"
#include "app/tools/spreadsheet/calc_api.h"

using namespace com::sun::star;
using rtl::OUString;

namespace calc {
namespace {

// Every change of the document marks the session modified; the document's
// own flag is cleared again at once, so Calc never asks its own "Save
// changes?" on top of the program's question.
class DocumentWatch : public cppu::WeakImplHelper1<util::XModifyListener> {
 public:
  // The events object is shared with the other watchers of the session, so it lives as long as any
  // of them.
  explicit DocumentWatch(std::shared_ptr<SessionEvents> events) : events_(std::move(events)) {}
  void SAL_CALL modified(const lang::EventObject& e) override {
    events_->SetModified();
    uno::Reference<util::XModifiable> doc(e.Source, uno::UNO_QUERY);
    // The flag is cleared only while it is set.
    if (doc.is() && doc->isModified()) doc->setModified(false);
  }
  // The document going away ends the session with MbCalcDocumentGone.
  void SAL_CALL disposing(const lang::EventObject&) override { events_->Ended(MbCalcDocumentGone); }

 private:
  std::shared_ptr<SessionEvents> events_;
};

// Quitting the office from any of its windows: with unsaved edits the quit is
// refused and taken as a close of the edited sheet, so the question comes
// first; otherwise the session ends with the office.
class QuitWatch : public cppu::WeakImplHelper1<frame::XTerminateListener> {
 public:
  explicit QuitWatch(std::shared_ptr<SessionEvents> events) : events_(std::move(events)) {}
  // Throwing TerminationVetoException refuses the quit. Closing lets the host ask its question
  // first.
  void SAL_CALL queryTermination(const lang::EventObject&) override {
    // Once the host has answered (its own close may be this quit), it goes.
    if (!events_->Unsaved()) return;
    events_->Closing();
    throw frame::TerminationVetoException();
  }
  // A quit that went through ends the session with MbCalcOfficeGone.
  void SAL_CALL notifyTermination(const lang::EventObject&) override { events_->Ended(MbCalcOfficeGone); }
  void SAL_CALL disposing(const lang::EventObject&) override {}

 private:
  std::shared_ptr<SessionEvents> events_;
};

int FailureCode(LinkFailure f) {
  switch (f) {
    case LinkFailure::NotInstalled:
      return MbCalcNotInstalled;
    case LinkFailure::ForeignPipe:
      return MbCalcForeignPipe;
    case LinkFailure::TimedOut:
      return MbCalcTimedOut;
    // Any other failure, including ones added to LinkFailure later, reads as no connection.
    default:
      return MbCalcNoConnection;
  }
}

// The text is cut to size - 1 and always terminated. Example: size 4 and "abcdef" give "abc". A
// null or zero-size buffer receives nothing.
void CopyText(const std::string& text, char* out, size_t size) {
  if (!out || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace
}  // namespace calc

struct MbCalcSession {
  std::shared_ptr<calc::SessionEvents> events;
  calc::OfficeLink link;
  uno::Reference<lang::XComponent> document;
  uno::Reference<sheet::XSpreadsheet> sheet;
  rtl::Reference<calc::CloseGuard> guard;
  rtl::Reference<calc::DocumentWatch> documentWatch;
  rtl::Reference<calc::QuitWatch> quitWatch;
};

namespace calc {
namespace {

// Events are silenced first, before the listeners are removed. Each removal swallows UNO errors,
// since the office or its connection may already be gone.
void StopWatching(MbCalcSession* s) noexcept {
  s->events->Silence();
  if (s->guard.is()) s->guard->Unregister();
  if (s->quitWatch.is() && s->link.desktop.is()) {
    try {
      s->link.desktop->removeTerminateListener(uno::Reference<frame::XTerminateListener>(s->quitWatch.get()));
    } catch (const uno::Exception&) {
    }
  }
  if (s->document.is() && s->documentWatch.is()) {
    try {
      uno::Reference<util::XModifyBroadcaster>(s->document, uno::UNO_QUERY_THROW)
          ->removeModifyListener(uno::Reference<util::XModifyListener>(s->documentWatch.get()));
    } catch (const uno::Exception&) {
    }
  }
}

// Makes the document, fills it and starts watching it.
void OpenDocument(MbCalcSession* s, const MbCalcStart& args) {
  // A headless office crashes in an idle task of a shown spreadsheet view.
  beans::PropertyValue hidden;
  hidden.Name = "Hidden";
  // A headless start loads the document hidden.
  hidden.Value <<= (args.headless != 0);
  const uno::Sequence<beans::PropertyValue> load(&hidden, 1);
  s->document = uno::Reference<frame::XComponentLoader>(s->link.desktop, uno::UNO_QUERY_THROW)
                    ->loadComponentFromURL("private:factory/scalc", "_blank", 0, load);
  uno::Reference<frame::XModel> model(s->document, uno::UNO_QUERY_THROW);
  uno::Reference<frame::XController> controller = model->getCurrentController();
  // A headless run passes no controller to WriteBars.
  s->sheet = WriteBars(uno::Reference<sheet::XSpreadsheetDocument>(s->document, uno::UNO_QUERY_THROW),
                       args.headless ? nullptr : controller, args.sheet_name ? args.sheet_name : "",
                       args.titles, *args.bars);
  // The flag is cleared before the modify watch is added, so filling the sheet neither marks the
  // session modified nor makes Calc ask to save.
  uno::Reference<util::XModifiable>(s->document, uno::UNO_QUERY_THROW)->setModified(false);

  s->documentWatch = new DocumentWatch(s->events);
  uno::Reference<util::XModifyBroadcaster>(s->document, uno::UNO_QUERY_THROW)
      ->addModifyListener(uno::Reference<util::XModifyListener>(s->documentWatch.get()));
  // Throwing here leaves the document open with only the modify watch on it. Start's CloseDocument
  // then ends it.
  if (!controller.is()) throw uno::RuntimeException("the spreadsheet has no window");
  uno::Reference<frame::XFrame> frame = controller->getFrame();
  s->guard = new CloseGuard(s->events);
  // The guard is on the frame before the quit watch is added, so quits and closes are both caught
  // from then on.
  s->guard->Register(frame);
  s->quitWatch = new QuitWatch(s->events);
  s->link.desktop->addTerminateListener(uno::Reference<frame::XTerminateListener>(s->quitWatch.get()));
  // Only a shown window is brought to the front.
  if (!args.headless) {
    uno::Reference<awt::XTopWindow> top(frame->getContainerWindow(), uno::UNO_QUERY);
    if (top.is()) top->toFront();
  }
}

void CloseDocument(MbCalcSession* s) noexcept {
  try {
    // The reference is copied before StopWatching, and close runs after the listeners are removed,
    // so the close itself reaches none of them.
    uno::Reference<lang::XComponent> doc = s->document;
    StopWatching(s);
    if (doc.is()) uno::Reference<util::XCloseable>(doc, uno::UNO_QUERY_THROW)->close(true);
  } catch (const uno::Exception&) {
  }
}

MbCalcSession* Start(const MbCalcStart* args, int* failure, char* error, size_t errorSize) {
  *failure = 0;
  // Any missing pointer or a bar count outside 1..MB_CALC_MAX_BARS is reported as MbCalcTooLong
  // with a fixed text. *failure stays 0 on success.
  if (!args || !args->bars || !args->titles || args->bars->Count < 1 ||
      args->bars->Count > MB_CALC_MAX_BARS || !args->office_dir || !args->pipe_name) {
    *failure = MbCalcTooLong;
    CopyText("the series does not fit a sheet", error, errorSize);
    return nullptr;
  }
  auto session = std::make_unique<MbCalcSession>();
  session->events = std::make_shared<SessionEvents>(args->events);
  OfficeStart start;
  start.officeDir = args->office_dir;
  start.pipeName = args->pipe_name;
  start.profileUrl = args->profile_url ? args->profile_url : "";
  start.headless = args->headless != 0;
  // A timeout of zero or below keeps OfficeStart's default.
  if (args->answer_timeout_ms > 0) start.answerTimeout = std::chrono::milliseconds(args->answer_timeout_ms);
  std::string text;
  const LinkFailure linked = ConnectOffice(start, &session->link, &text);
  if (linked != LinkFailure::None) {
    *failure = FailureCode(linked);
    CopyText(text, error, errorSize);
    return nullptr;
  }
  try {
    OpenDocument(session.get(), *args);
    // Ownership passes to the caller only here. On any failure the unique_ptr frees the session
    // after cleanup.
    return session.release();
  } catch (const uno::Exception& e) {
    text = ToUtf8(e.Message);
  } catch (const std::exception& e) {
    text = e.what();
  }
  // CloseDocument copes with a document opened only in part.
  CloseDocument(session.get());
  DisconnectOffice(&session->link);
  *failure = MbCalcNoConnection;
  CopyText(text, error, errorSize);
  return nullptr;
}

TBarSeries* Read(MbCalcSession* s, char* error, size_t errorSize) {
  try {
    std::string problem;
    // On success the caller owns the returned series. Otherwise the reader's text is copied out
    // and null comes back.
    if (BarSeriesPtr bars = ReadBars(s->sheet, &problem)) return bars.release();
    CopyText(problem, error, errorSize);
    return nullptr;
  } catch (const uno::Exception& e) {
    CopyText(ToUtf8(e.Message), error, errorSize);
  } catch (const std::exception& e) {
    CopyText(e.what(), error, errorSize);
  }
  return nullptr;
}

void Close(MbCalcSession* s) {
  // Events are silenced before the guard carries out the close, so the close made here raises none
  // for the host.
  s->events->Silence();
  try {
    if (s->guard.is()) s->guard->CarryOut();
  } catch (const uno::Exception&) {
  }
  // Whatever the office did with the command, the session is over.
  StopWatching(s);
  // The link stays connected; only Release disconnects it.
  s->document.clear();
  s->sheet.clear();
}

int Alive(MbCalcSession* s) {
  try {
    uno::Reference<frame::XModel> model(s->document, uno::UNO_QUERY);
    if (!model.is()) return 0;
    // A remote call used as a probe: it fails once the office or its connection is gone.
    model->getURL();
    return 1;
  } catch (const uno::Exception&) {
    return 0;  // the office or its connection is gone
  }
}

// Release accepts null. It runs StopWatching again, which finds nothing left to unregister after
// Close. Listeners go before the references they need are cleared, and the link is disconnected
// last.
void Release(MbCalcSession* s) {
  if (!s) return;
  StopWatching(s);
  s->document.clear();
  s->sheet.clear();
  s->guard.clear();
  s->documentWatch.clear();
  s->quitWatch.clear();
  DisconnectOffice(&s->link);
  delete s;
}

// The entries are listed in the order of MbCalcApi's fields.
const MbCalcApi kApi = {MB_CALC_API_VERSION, Start, Read, Close, Alive, Release, EndOffice};

}  // namespace
}  // namespace calc

// C linkage and default visibility export the entry under its plain name, so a loader can look it
// up.
extern "C" __attribute__((visibility("default"))) const MbCalcApi* MbCalcEntry() { return &calc::kApi; }
