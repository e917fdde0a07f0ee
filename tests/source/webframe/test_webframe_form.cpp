// The short settings form offscreen, driven through its handlers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>

#include "base/ini_file.h"
#include "base/secret.h"
#include "base/ui/messages.h"
#include "plugins/source/webframe/ui/config_form.h"
#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace webframe;

namespace {

// One message the form raised, as the hook saw it, so a test can check both the wording and the
// kind.
struct Shown {
  QString text;
  MsgKind kind;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every message is recorded and answered with MsgOk at once, so no modal box stops the
    // offscreen run. TearDown puts the empty hook back so later tests get the normal behaviour.
    SetMessageHook([this](const QString& text, MsgKind kind) {
      shown_.push_back({text, kind});
      return static_cast<int>(MsgOk);
    });
  }
  void TearDown() override { SetMessageHook({}); }

  // Overwrites plain.ini in the fixture's folder and loads a new source from it, with a clock
  // fixed at 0. Calling it twice in one test reuses the same file, so the second call replaces the
  // first text.
  std::unique_ptr<PlainSource> Load(const std::string& text) {
    WriteFileBytes(dir_.file("plain.ini"), text);
    auto s = std::make_unique<PlainSource>(dir_.path(), std::make_shared<FixedClock>(0));
    s->Load();
    return s;
  }
  // The raw bytes of the settings file, so a test can prove that an action left the file byte for
  // byte unchanged.
  std::string File() const { return ReadFileBytes(dir_.file("plain.ini")); }

  TempDir dir_;
  TempDir config_;
  // Declared after config_ because its initializer reads config_.path(). For the life of the
  // fixture it points XDG_CONFIG_HOME at a temporary folder, so nothing looked up under that
  // variable leaves the test.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
  std::vector<Shown> shown_;
};

// Every [main] key the form shows, plus an alias section that saving must keep. proxy_enable=0
// with a filled server checks that the fields are still loaded when the proxy is off, and the
// password is stored unsealed.
const char* kSettings =
    "[main]\nurl=http://h/q?s=%s\nnot_deltemp=1\nconnect_timeout=45\nproxy_enable=0\n"
    "proxy_server=10.0.0.1\nproxy_port=3128\nproxy_user=bob\nproxy_password=plain\n"
    "[alt_tickers]\nGAZ=GAZP\n";

// The form is filled from the source's settings in memory. The Russian texts give the labels, and
// the title is the name passed to RussianShortFormTexts.
TEST_F(FormTest, OpensWithTheValuesInMemory) {
  auto s = Load(kSettings);
  ShortSettingsForm form(*s, RussianShortFormTexts("FINAM"));
  EXPECT_EQ(form.windowTitle(), "FINAM");
  EXPECT_EQ(form.urlEdit->toPlainText(), "http://h/q?s=%s");
  EXPECT_TRUE(form.keepTempCheck->isChecked());
  EXPECT_EQ(form.keepTempCheck->text(), "Не удалять временные файлы");
  EXPECT_EQ(form.timeoutSpin->value(), 45);
  EXPECT_EQ(form.timeoutSpin->maximum(), 100);
  EXPECT_FALSE(form.useProxyCheck->isChecked());
  EXPECT_EQ(form.proxyServerEdit->text(), "10.0.0.1");
  EXPECT_EQ(form.proxyPortEdit->text(), "3128");
  EXPECT_EQ(form.proxyUserEdit->text(), "bob");
  EXPECT_EQ(form.proxyPasswordEdit->text(), "plain");
  EXPECT_EQ(form.proxyPasswordEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.cancelButton->text(), "Отмена");
}

// A stored password whose key is gone is not shown as if none was stored.
TEST_F(FormTest, AStoredPasswordThatCannotBeOpenedIsSaidSo) {
  std::string sealed;
  // The password is sealed while the key still exists. Removing the key file afterwards leaves a
  // stored value that can no longer be opened.
  ASSERT_TRUE(ProtectSecret("s3cret", &sealed));
  std::filesystem::remove(SecretKeyPath());
  auto s = Load("[main]\nproxy_password=" + sealed + "\n");
  ShortSettingsForm form(*s, RussianShortFormTexts("FINAM"));
  EXPECT_EQ(form.proxyPasswordEdit->text(), "");
  EXPECT_EQ(form.proxyPasswordEdit->placeholderText(), "Сохранённый пароль не удаётся открыть");
  // The streamed tooltip is printed only when the check fails, so the message that actually came
  // out can be read.
  EXPECT_NE(form.proxyPasswordEdit->toolTip().indexOf("missing"), -1)
      << form.proxyPasswordEdit->toolTip().toStdString();
  // One that opens shows no such note.
  auto plain = Load(kSettings);
  ShortSettingsForm fine(*plain, RussianShortFormTexts("FINAM"));
  EXPECT_EQ(fine.proxyPasswordEdit->placeholderText(), "");
}

// A fresh program folder has no template: the form says so plainly, and the
// note keeps its place so that the form does not change size as it goes.
TEST_F(FormTest, AnEmptyTemplateIsSaidPlainly) {
  auto s = Load("[main]\n");
  ShortSettingsForm form(*s, RussianShortFormTexts("FINAM"));
  // Showing the form is needed: isVisible is false for any widget whose window was never shown.
  form.show();
  EXPECT_TRUE(form.emptyUrlNote->isVisible());
  EXPECT_TRUE(form.emptyUrlNote->text().startsWith("Шаблон URL не задан"));
  // The size is taken while the note is visible. After the note hides, sizeHint must still equal
  // it, which shows the note's space is kept.
  const QSize size = form.size();
  form.urlEdit->setPlainText("http://h/q?s=%s");
  EXPECT_FALSE(form.emptyUrlNote->isVisible());
  EXPECT_EQ(form.sizeHint(), size);
  // A template of only spaces counts as empty and brings the note back.
  form.urlEdit->setPlainText("  ");
  EXPECT_TRUE(form.emptyUrlNote->isVisible());
  auto filled = Load(kSettings);
  // With a filled template the note stays hidden, here with the English texts.
  ShortSettingsForm english(*filled, ShortFormTexts{"Plain settings"});
  english.show();
  EXPECT_FALSE(english.emptyUrlNote->isVisible());
}

TEST_F(FormTest, ProxyControlsFollowTheCheckBox) {
  auto s = Load(kSettings);
  ShortSettingsForm form(*s, ShortFormTexts{"Plain settings"});
  EXPECT_FALSE(form.proxyServerEdit->isEnabled());
  EXPECT_FALSE(form.proxyPasswordLabel->isEnabled());
  form.useProxyCheck->setChecked(true);
  // Setting the check state alone does not update the controls here, so the test calls the handler
  // itself, as the form's click would.
  form.UseProxyClick();
  for (QWidget* w : {static_cast<QWidget*>(form.proxyServerEdit), static_cast<QWidget*>(form.proxyPortEdit),
                     static_cast<QWidget*>(form.proxyUserEdit), static_cast<QWidget*>(form.proxyPasswordEdit),
                     static_cast<QWidget*>(form.proxyServerLabel), static_cast<QWidget*>(form.proxyUserLabel),
                     static_cast<QWidget*>(form.proxyPasswordLabel)})
    EXPECT_TRUE(w->isEnabled());
  // The time-out does not depend on the proxy check box.
  EXPECT_TRUE(form.timeoutSpin->isEnabled());
}

TEST_F(FormTest, OkWritesTheEightKeysInOrderAndTakesThemIntoMemory) {
  // The file has no [main] section, so every main key written below comes from the form. The alias
  // section must survive the save.
  auto s = Load("[alt_tickers]\nGAZ=GAZP\n");
  ShortSettingsForm form(*s, ShortFormTexts{"Plain settings"});
  // The trailing newline typed into the template is not stored (see the url check below).
  form.urlEdit->setPlainText("http://h/new?s=%s\n");
  form.keepTempCheck->setChecked(true);
  form.timeoutSpin->setValue(7);
  form.useProxyCheck->setChecked(true);
  form.proxyServerEdit->setText("proxy.local");
  form.proxyPortEdit->setText("8080");
  form.proxyUserEdit->setText("ann");
  form.proxyPasswordEdit->setText("пароль");
  form.OkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // A good save raises no message at all.
  EXPECT_TRUE(shown_.empty());
  IniFile ini(dir_.file("plain.ini"));
  // The eight keys are written in this fixed order, with url last unless urlFirst is set.
  EXPECT_EQ(ini.ReadSection("main"),
            (std::vector<std::string>{"not_deltemp", "connect_timeout", "proxy_enable", "proxy_server",
                                      "proxy_port", "proxy_user", "proxy_password", "url"}));
  EXPECT_EQ(ini.ReadString("main", "url", ""), "http://h/new?s=%s");
  EXPECT_EQ(ini.ReadString("main", "connect_timeout", ""), "7");
  EXPECT_EQ(ini.ReadString("main", "proxy_enable", ""), "1");
  std::string stored = ini.ReadString("main", "proxy_password", "");
  // The password is stored sealed, with the "sbx1:" prefix, and unseals to the typed text,
  // Cyrillic included.
  EXPECT_EQ(stored.rfind("sbx1:", 0), 0u);
  EXPECT_EQ(UnprotectSecret(stored), "пароль");
  EXPECT_EQ(ini.ReadString("alt_tickers", "GAZ", ""), "GAZP");
  // OK also updates the settings in memory: url, time-out, port parsed from text and the plain
  // password.
  auto f = s->Frame();
  EXPECT_EQ(f->Url(), "http://h/new?s=%s");
  EXPECT_EQ(f->connectTimeout, 7);
  EXPECT_EQ(f->proxy.port, 8080);
  EXPECT_EQ(f->proxy.password, "пароль");
}

TEST_F(FormTest, UrlFirstOrderForPlugInsThatAskForIt) {
  auto s = Load("");
  ShortFormTexts texts{"Nasdaq - settings"};
  // urlFirst moves url to the front of [main], even when nothing else was loaded.
  texts.urlFirst = true;
  ShortSettingsForm form(*s, texts);
  form.OkClick();
  IniFile ini(dir_.file("plain.ini"));
  EXPECT_EQ(ini.ReadSection("main").front(), "url");
}

TEST_F(FormTest, PortThatIsNoIntegerSavesNothing) {
  auto s = Load(kSettings);
  const std::string before = File();
  ShortSettingsForm form(*s, ShortFormTexts{"Plain settings"});
  form.timeoutSpin->setValue(9);
  // The spin change and the bad port together show that a failed save changes neither the file nor
  // memory. The time-out stays at 45, not 9.
  form.proxyPortEdit->setText("80a");
  form.OkClick();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "'80a' is not a valid integer value.");
  EXPECT_EQ(shown_[0].kind, MsgKind::Error);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(s->Frame()->connectTimeout, 45);
}

TEST_F(FormTest, EscapeClosesLikeCancel) {
  auto s = Load(kSettings);
  const std::string before = File();
  ShortSettingsForm form(*s, ShortFormTexts{"Plain settings"});
  form.timeoutSpin->setValue(9);
  // Escape is sent through the key handler and behaves like Cancel: rejected, with nothing saved.
  form.FormKeyPress(Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(s->Frame()->connectTimeout, 45);
}

}  // namespace
