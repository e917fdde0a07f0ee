/*
 * Builds the Yahoo settings dialog from the shared frame controls. Two URL line edits replace the
 * memo on the General page, and a ticker-to-symbol grid sits on the Aliases page. The constructor
 * loads the current frame and the file's aliases. Button1Click collects the edited values and
 * hands them to SaveYahooSettings. That function puts the new frame and aliases into the source
 * only once the settings file has been written.
 */
#include "yahoo_config_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "ini_file.h"
#include "messages.h"
#include "web_source.h"

namespace wrenfeed {
namespace {

// A row made by Button6 has null items until edited; such a cell reads as an empty string.
QString Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

bool SaveYahooSettings(WebSource& source, FrameSettings frame, const AliasTable& rows, std::string* error) {
  AliasTable aliases;
  for (const auto& row : rows)
    if (!row.second.empty()) aliases.push_back(row);
  IniFile ini(source.SettingsPath());
  // A failure here or in UpdateFile returns false, with the source's frame and aliases unchanged.
  if (!WriteFrameSettings(ini, frame, false, error, source.UrlKeys())) return false;
  WriteAliasSection(ini, aliases);
  if (!ini.UpdateFile(error)) return false;
  // Reached only after the file update succeeded.
  source.ReplaceFrame(std::move(frame));
  source.ReplaceAliases(std::move(aliases));
  return true;
}

TFormConfig::TFormConfig(WebSource& source, QWidget* parent) : KeyPreviewDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("Yahoo Finance settings"));
  ShortFormTexts texts;
  auto* general = new QWidget;
  QVBoxLayout* column = BuildFrameControls(general, texts);
  // Label9 and Memo1 belong to the frame controls and are hidden rather than removed.
  Label9->hide();  // two URL lines take the memo's place
  Memo1->hide();
  Edit1 = new QLineEdit(general);
  Edit2 = new QLineEdit(general);
  auto* urls = new QFormLayout;
  urls->addRow(QStringLiteral("URL1:"), Edit1);
  urls->addRow(QStringLiteral("URL2:"), Edit2);
  // Index 0 puts the URL rows first in the column.
  column->insertLayout(0, urls);
  general->setLayout(column);

  auto* aliases = new QWidget;
  StringGrid1 = new QTableWidget(0, 2, aliases);
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Ticker"), QStringLiteral("Name on Yahoo Finance")});
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  Button6 = new QPushButton(QStringLiteral("Add"), aliases);
  auto* aliasColumn = new QVBoxLayout(aliases);
  aliasColumn->addWidget(StringGrid1);
  aliasColumn->addWidget(Button6, 0, Qt::AlignLeft);

  PageControl1 = new QTabWidget(this);
  PageControl1->addTab(general, QStringLiteral("General"));
  PageControl1->addTab(aliases, QStringLiteral("Aliases"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(PageControl1);
  root->addLayout(OkCancelRow(this, texts, &Button1, &Button4));
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // The shared_ptr keeps this snapshot valid while the controls are filled.
  std::shared_ptr<const FrameSettings> frame = source_.Frame();
  ShowFrameValues(*frame);
  Edit1->setText(QString::fromStdString(frame->Url(0)));
  Edit2->setText(QString::fromStdString(frame->Url(1)));
  // The grid is filled from the settings file, one row per ticker and symbol pair.
  for (const auto& [ticker, symbol] : ReadAliasTable(IniFile(source_.SettingsPath()))) {
    const int row = StringGrid1->rowCount();
    StringGrid1->insertRow(row);
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(ticker)));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(symbol)));
  }
  // Adds a blank row when the file had no aliases.
  if (StringGrid1->rowCount() == 0) Button6Click();
  // Sets the proxy edits' enabled state to match the loaded check box.
  CheckBox2Click();
}

void TFormConfig::Button6Click() { StringGrid1->insertRow(StringGrid1->rowCount()); }

void TFormConfig::Button1Click() {
  try {
    FrameSettings frame;
    // A bad port has already been reported inside ReadFrameValues; the form is rejected and
    // nothing is written.
    if (!ReadFrameValues(this, &frame)) {
      reject();
      return;
    }
    frame.urls = {Edit1->text().toStdString(), Edit2->text().toStdString()};
    AliasTable rows;
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
      rows.emplace_back(Cell(StringGrid1, row, 0).toStdString(), Cell(StringGrid1, row, 1).toStdString());
    std::string error;
    // A failed save shows the error and keeps the form open.
    if (!SaveYahooSettings(source_, std::move(frame), rows, &error)) {
      ShowMessageText(this, QString::fromStdString(error), MsgKind::Error);
      return;
    }
    accept();
  } catch (const std::exception& e) {
    ShowMessageText(this, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

void ShowYahooSettingsForm(WebSource& source) {
  // Does nothing unless called on the widget thread.
  if (!OnWidgetThread()) return;
  auto form = std::make_unique<TFormConfig>(source);
  form->exec();
}

}  // namespace wrenfeed
