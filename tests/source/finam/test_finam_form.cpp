// The Finam settings form and its dialogs offscreen, driven through their
// handlers; the login test and the dictionary refresh go to the stub server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "base/ini_file.h"
#include "base/secret.h"
#include "base/ui/messages.h"
#include "plugins/source/finam/core/finam_site.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/finam/ui/finam_config_form.h"
#include "plugins/source/finam/ui/finam_tickers.h"
#include "plugins/source/finam/ui/finam_vol_dialog.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace finam;

namespace {

using finam::NewAliasDialog;
using finam::SettingsForm;
using finam::TickerForm;
using finam::VolumeDialog;

// One message the hook caught, kept with its kind so a test can tell an error from a notice as
// well as check the words.
struct Shown {
  QString text;
  MsgKind kind;
};

// Written as finam.dat before every test: two markets whose entries read "code=id,name". The Forex
// codes are out of order in the file (EURUSD, gbpusd, AUDUSD) so the alias dialog's sorted listing
// differs visibly from file order.
const char* kDictionary =
    "[Forex]\r\nEURUSD=83,Euro\r\ngbpusd=84,Pound\r\nAUDUSD=85,Aussie\r\n"
    "[ММВБ Акции]\r\nGAZP=16842,Газпром\r\nABCD=3,Альфа\r\n";
// Four parallel arrays, one entry per index: id, name, code and market number. The refresh turns
// index 2 (id 16842, 'Top one', TOP1, market 200) into "TOP1=16842,Top one" under "ММВБ-Top", the
// first of the refreshed markets.
const char* kScript =
    "var aEmitentIds = [3,83,16842];\n"
    "var aEmitentNames = ['Альфа','Euro','Top one'];\n"
    "var aEmitentCodes = ['ABCD','EURUSD','TOP1'];\n"
    "var aEmitentMarkets = [1,5,200];\n";

// Runs action once the next modal loop runs (a dialog a handler opens).
void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// Yields nullptr when no modal widget is up or it is of another type, so callers assert on the
// result before touching its members.
template <typename T>
T* ModalDialog() {
  return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// Reads only columns 0 and 1; QTableWidget::item gives null for a cell never filled, so each row
// of the grid must have both cells set.
std::vector<std::pair<QString, QString>> GridRows(const QTableWidget* grid) {
  std::vector<std::pair<QString, QString>> rows;
  for (int r = 0; r < grid->rowCount(); ++r)
    rows.emplace_back(grid->item(r, 0)->text(), grid->item(r, 1)->text());
  return rows;
}

// Each test gets a fresh folder holding finam.dat, its own config home, a stub server standing in
// for the site, and a hook that captures messages.
class FinamFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each message is recorded instead of shown and answered with MsgOk, so handlers that warn or
    // report never block the offscreen run on a box.
    SetMessageHook([this](const QString& text, MsgKind kind) {
      shown_.push_back({text, kind});
      return static_cast<int>(MsgOk);
    });
    WriteFileBytes(dir_.file("finam.dat"), kDictionary);
  }
  // An empty hook brings back real message boxes, which ThePlugInsBoxesCarryItsName relies on
  // after it clears the hook itself.
  void TearDown() override { SetMessageHook({}); }

  // The site key always points at this test's stub, then main and rest are appended as they stand,
  // so rest must open with its own section header as kAliases does. The clock is fixed at 0.
  std::unique_ptr<FinamSource> Load(const std::string& main = "", const std::string& rest = "") {
    WriteFileBytes(dir_.file("finam.ini"), "[main]\nsite=" + srv_.url() + "\n" + main + rest);
    auto s = std::make_unique<FinamSource>(dir_.path(), std::make_shared<FixedClock>(0));
    s->Load();
    return s;
  }
  std::string Ini() const { return ReadFileBytes(dir_.file("finam.ini")); }
  // Login is judged from the cookies the reply sets, so a redirect carrying only headers is
  // enough; a later call replaces the earlier handler.
  void ServeLogin(StubHeaders headers) {
    srv_.on(kFinamLoginPath, [headers](const StubRequest&) {
      StubReply r;
      r.status = 302;
      r.headers = headers;
      return r;
    });
  }

  TempDir dir_;
  TempDir config_;
  // Points XDG_CONFIG_HOME at a second temporary folder for the life of the test, so nothing the
  // code reads or writes under the config home touches the user's own.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
  StubServer srv_;
  // Messages in the order the handlers raised them.
  std::vector<Shown> shown_;
};

// Every [main] key the form shows, each with a value that differs from its default so each widget
// can be matched to its key. Both passwords are given unprotected and still load as they stand.
const char* kMain =
    "url=http://h/q?m=%d\nnot_deltemp=1\nconnect_timeout=45\nproxy_enable=0\n"
    "proxy_server=10.0.0.1\nproxy_port=3128\nproxy_user=bob\nproxy_password=plain\n"
    "auth_enable=0\nauth_name=ann\nauth_password=secret\nvol_trunc=2\ndiv_tikers=MICEX\n";
// Keys are the local tickers, values the names on the FINAM server; the alias table lists them in
// file order.
const char* kAliases = "[alt_tickers]\nGAZ=GAZP\nLK=LKOH\n";

TEST_F(FinamFormTest, OpensWithTheValuesInMemoryOnTheFirstPage) {
  auto s = Load(kMain, kAliases);
  SettingsForm form(*s);
  EXPECT_EQ(form.windowTitle(), "FINAM");
  ASSERT_EQ(form.pages->count(), 3);
  EXPECT_EQ(form.pages->tabText(0), "Основные");
  EXPECT_EQ(form.pages->tabText(1), "Регистрация");
  EXPECT_EQ(form.pages->tabText(2), "Псевдонимы");
  EXPECT_EQ(form.pages->currentIndex(), 0);
  EXPECT_EQ(form.focusWidget(), form.cancelButton);
  EXPECT_EQ(form.cancelButton->text(), "Отмена");
  EXPECT_EQ(form.volumeButton->text(), "Корректировка объёмов");
  EXPECT_EQ(form.tickersButton->text(), "Тикеры");
  EXPECT_EQ(form.keepTempCheck->text(), "Не удалять временные файлы");
  EXPECT_EQ(form.urlEdit->toPlainText(), "http://h/q?m=%d");
  EXPECT_TRUE(form.keepTempCheck->isChecked());
  EXPECT_EQ(form.timeoutSpin->value(), 45);
  EXPECT_EQ(form.proxyPortEdit->text(), "3128");
  EXPECT_EQ(form.proxyPasswordEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.proxyPasswordEdit->text(), "plain");
  EXPECT_FALSE(form.loginCheck->isChecked());
  EXPECT_EQ(form.loginCheck->text(), "Регистрироваться на сайте");
  EXPECT_EQ(form.userEdit->text(), "ann");
  EXPECT_EQ(form.passwordEdit->text(), "secret");
  EXPECT_EQ(form.passwordEdit->echoMode(), QLineEdit::Password);
  // The status line stays hidden until a login test runs, and the note is disabled because
  // auth_enable=0.
  EXPECT_TRUE(form.loginStatus->isHidden());
  EXPECT_FALSE(form.loginNote->isEnabled());
  EXPECT_EQ(form.aliasTable->horizontalHeaderItem(0)->text(), "Тикер");
  EXPECT_EQ(form.aliasTable->horizontalHeaderItem(1)->text(), "Имя на сервере FINAM");
  EXPECT_EQ(GridRows(form.aliasTable),
            (std::vector<std::pair<QString, QString>>{{"GAZ", "GAZP"}, {"LK", "LKOH"}}));
}

// The form keeps one size whichever page is in front, and when a page's
// status line comes and goes.
TEST_F(FinamFormTest, TheFormKeepsOneSizeAcrossItsPages) {
  auto s = Load(kMain, kAliases);
  SettingsForm form(*s);
  form.show();
  QCoreApplication::processEvents();
  // The size is taken after show and one pass of events, once the layout has settled, so later
  // comparisons see only changes caused by switching pages.
  const QSize size = form.size();
  // Pages 0 and 1 are each left and entered again, so a size change on either leaving or entering
  // a page would show.
  for (int page : {1, 2, 0, 1}) {
    form.pages->setCurrentIndex(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), size) << "page " << page;
  }
  // Showing the status line is the other way the page contents change; the form must not grow for
  // it either.
  form.loginStatus->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.size(), size);
}

TEST_F(FinamFormTest, BothCheckBoxesEnableTheirControls) {
  auto s = Load(kMain);
  SettingsForm form(*s);
  const std::vector<QWidget*> proxy = {form.proxyServerEdit,   form.proxyPortEdit,    form.proxyUserEdit,
                                       form.proxyPasswordEdit, form.proxyServerLabel, form.proxyUserLabel,
                                       form.proxyPasswordLabel};
  const std::vector<QWidget*> login = {form.userEdit, form.passwordEdit, form.userLabel, form.passwordLabel,
                                       form.loginTestButton};
  // kMain has proxy_enable=0 and auth_enable=0, so both groups start disabled.
  for (QWidget* w : proxy) EXPECT_FALSE(w->isEnabled());
  for (QWidget* w : login) EXPECT_FALSE(w->isEnabled());
  // Each check box drives only its own group: ticking login leaves the proxy group disabled, and
  // unticking it later disables only the login group.
  form.loginCheck->click();
  for (QWidget* w : login) EXPECT_TRUE(w->isEnabled());
  for (QWidget* w : proxy) EXPECT_FALSE(w->isEnabled());
  form.useProxyCheck->click();
  for (QWidget* w : proxy) EXPECT_TRUE(w->isEnabled());
  form.loginCheck->click();
  for (QWidget* w : login) EXPECT_FALSE(w->isEnabled());
}

TEST_F(FinamFormTest, OkWritesTheElevenKeysAndTheAliasesAndTakesThemIntoMemory) {
  auto s = Load("", kAliases);
  SettingsForm form(*s);
  form.urlEdit->setPlainText("http://h/new?m=%d");
  form.timeoutSpin->setValue(7);
  form.proxyPortEdit->setText("8080");
  form.loginCheck->setChecked(true);
  form.userEdit->setText("user");
  form.passwordEdit->setText("пароль");
  // With no row selected nothing is deleted; the next call then removes row 0 (GAZ), leaving only
  // LK.
  form.DeleteAliasClick();  // no row selected: nothing goes
  form.aliasTable->selectRow(0);
  form.DeleteAliasClick();
  form.OkClick();
  // Accepted with nothing shown means every field passed its checks.
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(shown_.empty());

  IniFile ini(dir_.file("finam.ini"));
  // site was the only key before, written by Load; Ok adds the eleven form keys in this order.
  // vol_trunc and div_tikers are absent because only the volume dialog writes them.
  EXPECT_EQ(ini.ReadSection("main"),
            (std::vector<std::string>{"site", "not_deltemp", "connect_timeout", "proxy_enable",
                                      "proxy_server", "proxy_port", "proxy_user", "proxy_password", "url",
                                      "auth_enable", "auth_name", "auth_password"}));
  EXPECT_EQ(ini.ReadString("main", "auth_enable", ""), "1");
  const std::string stored = ini.ReadString("main", "auth_password", "");
  // The saved password starts with "sbx1:" and UnprotectSecret restores it; a non-ASCII password
  // checks that the round trip keeps its characters.
  EXPECT_EQ(stored.rfind("sbx1:", 0), 0u);
  EXPECT_EQ(UnprotectSecret(stored), "пароль");
  EXPECT_EQ(ini.ReadSectionValues("alt_tickers"), std::vector<std::string>{"LK=LKOH"});

  // Ok also updates the loaded source in memory, so the new values apply without loading the
  // settings again.
  EXPECT_EQ(s->Frame()->Url(), "http://h/new?m=%d");
  EXPECT_EQ(s->Frame()->connectTimeout, 7);
  EXPECT_EQ(s->Frame()->proxy.port, 8080);
  EXPECT_TRUE(s->Own()->authEnable);
  EXPECT_EQ(s->Own()->authPassword, "пароль");
  EXPECT_EQ(*s->Aliases(), (webframe::AliasTable{{"LK", "LKOH"}}));
}

TEST_F(FinamFormTest, PortThatIsNoIntegerSavesNothing) {
  auto s = Load(kMain, kAliases);
  const std::string before = Ini();
  SettingsForm form(*s);
  form.userEdit->setText("changed");
  form.proxyPortEdit->setText("80a");
  // The port is the value that fails, checked after the user name was edited, to show that nothing
  // is saved even for fields that would have passed.
  form.OkClick();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "'80a' is not a valid integer value.");
  // Rejected here only means the form was not accepted; the error leaves the form open.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(s->Own()->authName, "ann");
}

TEST_F(FinamFormTest, EscapeClosesLikeCancel) {
  auto s = Load(kMain);
  const std::string before = Ini();
  SettingsForm form(*s);
  form.timeoutSpin->setValue(9);
  // Escape goes through the same key handler as a real key press and discards the changed timeout.
  form.FormKeyPress(Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(s->Frame()->connectTimeout, 45);
}

TEST_F(FinamFormTest, VolumeDialogSavesAtOnceEvenWhenTheFormIsCancelled) {
  auto s = Load(kMain);
  SettingsForm form(*s);
  bool seen = false;
  // The answer is queued before the click because clicking opens the dialog's modal loop and
  // returns only when it closes; the timer fires inside that loop.
  WhenModal([&] {
    VolumeDialog* dlg = ModalDialog<VolumeDialog>();
    ASSERT_NE(dlg, nullptr);
    seen = true;
    EXPECT_EQ(dlg->windowTitle(), "Настройка коррекции объёмов");
    // The dialog starts from vol_trunc=2 and div_tikers=MICEX in kMain.
    EXPECT_EQ(dlg->digitsSpin->value(), 2);
    EXPECT_EQ(dlg->digitsSpin->maximum(), 100);
    EXPECT_EQ(dlg->tickersEdit->text(), "MICEX");
    dlg->digitsSpin->setValue(4);
    dlg->tickersEdit->setText("MICEX,RTSI");
    dlg->okButton->click();
  });
  form.volumeButton->click();
  ASSERT_TRUE(seen);
  // The volume dialog wrote at once on its own Ok, so cancelling the form afterwards undoes
  // nothing, in the file or in memory.
  form.cancelButton->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  IniFile ini(dir_.file("finam.ini"));
  EXPECT_EQ(ini.ReadString("main", "vol_trunc", ""), "4");
  EXPECT_EQ(ini.ReadString("main", "div_tikers", ""), "MICEX,RTSI");
  EXPECT_EQ(s->Own()->volTrunc, 4);
  EXPECT_EQ(s->Own()->divTickers, "MICEX,RTSI");

  // Cancelled, the dialog saves nothing.
  const std::string before = Ini();
  // The dialog is already known to exist here, so it is used without the null check of the first
  // round.
  WhenModal([&] { ModalDialog<VolumeDialog>()->cancelButton->click(); });
  form.VolumeClick();
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(s->Own()->volTrunc, 4);
}

TEST_F(FinamFormTest, NewAliasReachesTheFileOnlyWithOk) {
  auto s = Load(kMain);
  const std::string before = Ini();
  SettingsForm form(*s);
  WhenModal([&] {
    NewAliasDialog* dlg = ModalDialog<NewAliasDialog>();
    ASSERT_NE(dlg, nullptr);
    dlg->tickerEdit->setText("GAZ");
    dlg->marketCombo->setCurrentIndex(1);  // ММВБ Акции
    // Codes are listed sorted, so in "ММВБ Акции" row 0 is ABCD and row 1 is GAZP.
    dlg->codeTable->selectRow(1);          // ABCD, then GAZP
    dlg->okButton->click();
  });
  form.addAliasButton->click();
  EXPECT_EQ(GridRows(form.aliasTable), (std::vector<std::pair<QString, QString>>{{"GAZ", "GAZP"}}));
  // The new row lived only in the table; cancelling the form leaves the file and the source's
  // aliases as they were, empty since Load got no [alt_tickers].
  form.cancelButton->click();
  EXPECT_EQ(Ini(), before);
  EXPECT_TRUE(s->Aliases()->empty());
}

TEST_F(FinamFormTest, NewAliasIsNotAddedWithoutATickerACodeOrOk) {
  auto s = Load(kMain);
  SettingsForm form(*s);
  const std::vector<std::function<void(NewAliasDialog*)>> answers = {
      [](NewAliasDialog* d) {  // empty ticker
        d->codeTable->selectRow(0);
        d->okButton->click();
      },
      [](NewAliasDialog* d) {  // cancelled
        d->tickerEdit->setText("GAZ");
        d->codeTable->selectRow(0);
        d->cancelButton->click();
      },
      [](NewAliasDialog* d) {  // no row chosen
        d->tickerEdit->setText("GAZ");
        d->okButton->click();
      },
      [](NewAliasDialog* d) {  // a ticker that would break the file
        // "=" separates key from value in an ini line, so such a ticker could not be stored as a
        // key.
        d->tickerEdit->setText("GAZ=1");
        d->codeTable->selectRow(0);
        d->okButton->click();
      },
  };
  // The answer is captured by reference; that holds because the timer fires inside AddAliasClick,
  // before the loop moves on to the next answer.
  for (const auto& answer : answers) {
    WhenModal([&] { answer(ModalDialog<NewAliasDialog>()); });
    form.AddAliasClick();
  }
  EXPECT_EQ(form.aliasTable->rowCount(), 0);
}

TEST_F(FinamFormTest, NewAliasDialogListsTheDictionaryAndEnterCancels) {
  // The dialog reads the dictionary file directly, not the loaded source, so it needs no
  // FinamSource.
  NewAliasDialog dlg(dir_.file("finam.dat"));
  EXPECT_EQ(dlg.windowTitle(), "Новый псевдоним");
  ASSERT_EQ(dlg.marketCombo->count(), 2);
  EXPECT_EQ(dlg.marketCombo->itemText(0), "Forex");
  EXPECT_EQ(dlg.marketCombo->itemText(1), "ММВБ Акции");
  EXPECT_EQ(dlg.marketCombo->currentIndex(), 0);
  EXPECT_EQ(dlg.codeTable->horizontalHeaderItem(0)->text(), "Tiker");
  // The second column shows the dictionary value "id,name" exactly as stored.
  EXPECT_EQ(GridRows(dlg.codeTable),
            (std::vector<std::pair<QString, QString>>{
                {"AUDUSD", "85,Aussie"}, {"EURUSD", "83,Euro"}, {"gbpusd", "84,Pound"}}));
  dlg.marketCombo->setCurrentIndex(1);
  EXPECT_EQ(GridRows(dlg.codeTable),
            (std::vector<std::pair<QString, QString>>{{"ABCD", "3,Альфа"}, {"GAZP", "16842,Газпром"}}));
  // Cancel is the default button, so Return in the ticker field rejects the dialog even with a
  // ticker typed and a row chosen, as the exec below shows.
  EXPECT_TRUE(dlg.cancelButton->isDefault());

  WhenModal([&] {
    dlg.tickerEdit->setText("GAZ");
    dlg.codeTable->selectRow(0);
    QTest::keyClick(dlg.tickerEdit, Qt::Key_Return);
  });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST_F(FinamFormTest, MissingDictionaryGivesEmptyLists) {
  // With no dictionary file the dialog still opens, just with nothing to pick.
  std::filesystem::remove(dir_.file("finam.dat"));
  NewAliasDialog dlg(dir_.file("finam.dat"));
  EXPECT_EQ(dlg.marketCombo->count(), 0);
  EXPECT_EQ(dlg.codeTable->rowCount(), 0);
}

TEST_F(FinamFormTest, RefreshShowsTheNewMarketsWithTheFirstSelected) {
  auto s = Load(kMain);
  srv_.on(kFinamScriptPath, [](const StubRequest&) {
    StubReply r;
    r.body = kScript;
    // Served gzipped to show the ticker form decodes a compressed script as the refresh itself
    // does.
    r.encoding = StubEncoding::Gzip;
    return r;
  });
  TickerForm form(*s);
  EXPECT_EQ(form.windowTitle(), "FINAM tickers");
  EXPECT_EQ(form.marketCombo->itemText(0), "Forex");
  // Moving to market 1 first shows that the refresh resets the choice to the first market rather
  // than keeping the index.
  form.marketCombo->setCurrentIndex(1);
  form.refreshButton->click();
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(form.statusLabel->isHidden());
  // The refreshed dictionary has 29 markets, the same number the module's info record reports,
  // against 2 before.
  ASSERT_EQ(form.marketCombo->count(), 29);
  EXPECT_EQ(form.marketCombo->currentIndex(), 0);
  EXPECT_EQ(form.marketCombo->currentText(), "ММВБ-Top");
  // Only TOP1 has market 200, so the first market lists just that entry.
  EXPECT_EQ(GridRows(form.codeTable), (std::vector<std::pair<QString, QString>>{{"TOP1", "16842,Top one"}}));
  EXPECT_EQ(srv_.requestCount(kFinamScriptPath), 1u);
}

TEST_F(FinamFormTest, RefreshThatFailsSaysWhyAndKeepsTheDictionary) {
  auto s = Load(kMain);
  // The 404 message names the full script address and the folder's finam.ini, so both are built
  // from this test's stub and folder.
  const std::string scriptUrl = srv_.url(kFinamScriptPath);
  const struct {
    const char* what;
    int status;
    std::string body;
    QString message;
  } cases[] = {
      {"404", 404, kScript,
       QString::fromStdString(
           "Ошибка при загрузке файла: " + scriptUrl + "\nПовторите попытку ещё раз...\n\nАдрес сайта (" +
           srv_.url() + ") задаётся ключом site в разделе [main] файла " + dir_.file("finam.ini") + ".")},
      {"no \"];\"", 200, "var a = [1\nvar b = ['a'];\nvar c = ['A'];\nvar d = [1];\n",
       "Ошибка конвертации файла export.js"},
      {"nothing", 200, "", "В файле тикеров не найдено ни одного тикера. Файл finam.dat не изменён."},
  };
  TickerForm form(*s);
  for (const auto& c : cases) {
    // The handler captures the case by reference; each case is finished by RefreshClick before the
    // loop moves on.
    srv_.on(kFinamScriptPath, [&c](const StubRequest&) {
      StubReply r;
      r.status = c.status;
      r.body = c.body;
      return r;
    });
    // Cleared for each case, so every case must raise exactly one error of its own.
    shown_.clear();
    form.marketCombo->setCurrentIndex(1);
    form.RefreshClick();
    ASSERT_EQ(shown_.size(), 1u) << c.what;
    EXPECT_EQ(shown_[0].text, c.message) << c.what;
    EXPECT_EQ(shown_[0].kind, MsgKind::Error) << c.what;
    EXPECT_EQ(ReadFileBytes(dir_.file("finam.dat")), kDictionary) << c.what;
    EXPECT_TRUE(form.statusLabel->isHidden()) << c.what;
    // After a failure the combo is filled again from the unchanged dictionary: two markets with
    // the first chosen, although market 1 was picked before the refresh.
    EXPECT_EQ(form.marketCombo->currentIndex(), 0) << c.what;
    EXPECT_EQ(form.marketCombo->count(), 2) << c.what;
  }
}

// A site written into "finam.ini" after the module loaded is the one the
// settings, the ticker form and the requests then use.
TEST_F(FinamFormTest, TheSiteIsReadAgainWhenTheSettingsOpen) {
  auto s = Load(kMain);
  // The site key is gone, so reading the settings again must fall back to the default site.
  WriteFileBytes(dir_.file("finam.ini"), "[main]\n" + std::string(kMain));  // no site: the vendor's own
  std::string seen;
  // The dialog is replaced by a function that records the site, so Settings runs without any
  // window and shows what it read just before opening.
  s->SetSettingsDialog([&seen](webframe::WebSource& w) { seen = static_cast<FinamSource&>(w).Own()->site; });
  s->Settings();
  EXPECT_EQ(seen, kFinamDefaultSite);

  StubServer other;
  other.serve(kFinamScriptPath, kScript);
  // Now the file names a second server; only that one may get the script request.
  WriteFileBytes(dir_.file("finam.ini"), "[main]\nsite=" + other.url("/") + "\n" + kMain);
  TickerForm form(*s);
  form.RefreshClick();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(other.requestCount(kFinamScriptPath), 1u);
  EXPECT_EQ(s->Own()->site, other.url());
  // The fixture's stub saw no request at all, so neither the refresh nor anything else used the
  // site read at Load.
  EXPECT_EQ(srv_.requestCount(), 0u);
}

TEST_F(FinamFormTest, TickerFormOpensFromTheMainPageAndEscapeClosesIt) {
  auto s = Load(kMain);
  bool seen = false;
  SettingsForm form(*s);
  // Escape must close the ticker form, or the click below would never return.
  WhenModal([&] {
    TickerForm* tickers = ModalDialog<TickerForm>();
    ASSERT_NE(tickers, nullptr);
    seen = tickers->marketCombo->count() == 2;
    QTest::keyClick(tickers, Qt::Key_Escape);
  });
  form.tickersButton->click();
  EXPECT_TRUE(seen);
}

TEST_F(FinamFormTest, LoginTestUsesTheTypedValuesAndChangesNoSetting) {
  auto s = Load(kMain);
  const std::string before = Ini();
  SettingsForm form(*s);
  form.loginCheck->setChecked(true);
  // A disabled button ignores click(), so the login controls are enabled first.
  form.EnableCheckedControls();
  form.userEdit->setText("typed");
  form.passwordEdit->setText("pw");

  ServeLogin({{"Set-Cookie", "ASPSESSIONID=abc; path=/"}, {"Set-Cookie", "CWUserData=u1; path=/"}});
  form.loginTestButton->click();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Access - unlock.");
  EXPECT_EQ(shown_[0].kind, MsgKind::Info);
  EXPECT_TRUE(form.loginStatus->isHidden());
  ASSERT_EQ(srv_.requests().size(), 1u);
  // The body carries the typed values, not the saved ann and secret.
  EXPECT_EQ(srv_.requests()[0].body,
            "ref=%2Fanalysis%2Fwelcome%2Fdefault.asp&fau_login=typed&fau_pass=pw&fau_Apply=OK");

  // A session cookie alone is not enough, so this reply must be denied.
  ServeLogin({{"Set-Cookie", "ASPSESSIONID=abc; path=/"}});
  form.userEdit->clear();
  form.LoginTestClick();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].text, "Access - denied.");
  EXPECT_EQ(shown_[1].kind, MsgKind::Error);
  EXPECT_EQ(srv_.requests()[1].body,
            "ref=%2Fanalysis%2Fwelcome%2Fdefault.asp&fau_login=&fau_pass=pw&fau_Apply=OK");

  // The test changes no setting, in the file or in memory, even though the user typed new values.
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(s->Own()->authName, "ann");
  EXPECT_FALSE(s->Own()->authEnable);
}

TEST_F(FinamFormTest, LoginTestOfASiteThatIsNotThereIsDenied) {
  auto s = Load(kMain);
  // The stub answers 404 to a path with no handler, which counts as denied.
  SettingsForm form(*s);  // no handler: the stub answers 404
  form.LoginTestClick();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "Access - denied.");
}

TEST_F(FinamFormTest, ThePlugInsBoxesCarryItsName) {
  // The hook is cleared so a real message box comes up and its caption and text can be read.
  SetMessageHook({});
  auto s = Load(kMain);
  SettingsForm form(*s);
  QString caption;
  QString text;
  WhenModal([&] {
    auto* box = ModalDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->accept();
  });
  form.LoginTestClick();
  EXPECT_EQ(caption, "FINAM");
  EXPECT_EQ(text, "Access - denied.");
}

}  // namespace
