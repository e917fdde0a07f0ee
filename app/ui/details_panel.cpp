/*
 * Builds the two stacked pages of DetailsPanel and fills their labels from a list's or a ticker's
 * record. MakeDetailsPanel writes the labels and buttons it makes into consecutive slots of
 * fields_ and buttons_, starting at the pointer it is given. Each page's names and captions must
 * therefore follow the order of its Field and Button entries, and their counts must match. The
 * Show methods only switch the current page and set texts.
 */
#include "app/ui/details_panel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>

#include "app/engine/lists.h"
#include "plugin_api/mbapi_helpers.h"

namespace {

// A details panel: its fields, then a group " Доступные функции " of four
// buttons. fields and buttons receive the panel's in order.
QWidget* MakeDetailsPanel(std::initializer_list<const char*> names, QLabel** fields,
                          std::initializer_list<const char*> captions, QPushButton** buttons) {
  // The panel has no parent here; addWidget in the constructor hands it to the stack.
  auto* panel = new QWidget;
  auto* outer = new QVBoxLayout(panel);
  auto* form = new QFormLayout;
  for (const char* name : names) {
    auto* f = new QLabel;
    f->setTextFormat(Qt::PlainText);  // names and vendor texts are never markup
    f->setWordWrap(true);
    f->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Each name becomes the row's label, and the QLabel beside it is the field that the Show
    // methods write.
    form->addRow(name, f);
    *fields++ = f;
  }
  outer->addLayout(form);
  // The buttons share this group box, which SetListButtonsUsable reaches through the first
  // button's parent.
  auto* group = new QGroupBox(" Доступные функции ");
  auto* box = new QVBoxLayout(group);
  for (const char* caption : captions) {
    auto* b = new QPushButton(caption);
    box->addWidget(b);
    *buttons++ = b;
  }
  // The stretch keeps the fields at the top and the button group at the bottom.
  outer->addStretch(1);
  outer->addWidget(group);
  return panel;
}

// The text is built from the view's pointer and size, so it needs no terminating zero.
QString Text(const std::string_view& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

DetailsPanel::DetailsPanel() {
  setFixedWidth(298);
  // Six names fill ListSource through ListTickers, and four captions fill UpdateList through
  // DownloadList, in enum order.
  listPanel_ = MakeDetailsPanel(
      {"Источник:", "Площадка:", "Период:", "Каталог:", "Формат:", "Тикеров:"}, &fields_[ListSource],
      {"Обновить", "Cвойства", "Удалить список", "Скачать данные за период"}, &buttons_[UpdateList]);
  // Three names fill Ticker through TickerLast, and the captions fill TickerEditor through
  // DownloadTicker.
  tickerPanel_ =
      MakeDetailsPanel({"Тикер:", "Описание:", "Цена:"}, &fields_[Ticker],
                       {"Редактор данных", "Переименовать", "Удалить тикер", "Скачать данные за период"},
                       &buttons_[TickerEditor]);
  // Their dialogs come later: shown, but not usable until then.
  for (Button b : {ListProperties, DownloadList, RenameTicker, TickerEditor, DownloadTicker})
    buttons_[b]->setEnabled(false);
  // The first widget added becomes the current page, so a new panel shows the list page.
  addWidget(listPanel_);
  addWidget(tickerPanel_);
}

void DetailsPanel::ShowList(const ListData& l) {
  setCurrentWidget(listPanel_);
  const TListRecord& r = l.Record;
  fields_[ListSource]->setText(QString::fromStdString(l.source));
  fields_[ListPlatform]->setText(QString::fromStdString(l.platform));
  // An unknown time frame shows nothing rather than the previous list's.
  fields_[ListTimeFrame]->setText(TimeFrameDisplayName(r.TimeFrame));
  fields_[ListDir]->setText(QString::fromStdString(l.dir));
  fields_[ListFormat]->setText(QString::fromStdString(l.format));
  // The count is printed as an unsigned 32-bit number.
  fields_[ListTickers]->setText(QString::number(static_cast<std::uint32_t>(r.TickerCount)));
}

void DetailsPanel::ShowNothing() {
  setCurrentWidget(listPanel_);
  // This clears the ticker page's fields as well, so no stale values show when it comes back.
  for (QLabel* f : fields_) f->clear();
}

void DetailsPanel::SetListButtonsUsable(bool usable) {
  // Disabling the group box greys all four list buttons without changing each button's own enabled
  // flag, so enabling it again restores their individual states.
  buttons_[UpdateList]->parentWidget()->setEnabled(usable);
}

void DetailsPanel::ShowTicker(const TTickerRecord& t) {
  setCurrentWidget(tickerPanel_);
  fields_[Ticker]->setText(Text(FixedText(t.Ticker)));
  fields_[TickerInfo]->setText(Text(FixedText(t.Info)));
  fields_[TickerLast]->setText(LastPriceText(t.Last));
}
