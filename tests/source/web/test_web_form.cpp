// The short settings form offscreen, driven through its handlers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "config_form.h"
#include "ini_file.h"
#include "messages.h"
#include "scoped_env.h"
#include "secret.h"
#include "temp_dir.h"
#include "web_test_util.h"

namespace {

// One message caught by the hook, with its text and kind.
struct Shown {
  QString text;
  MsgKind kind;
};

class FormTest : public ::testing::Test {
 protected:
  // Messages go into shown_ and are answered with MsgOk instead of opening a dialog; TearDown
  // clears the hook before the fixture goes away.
  void SetUp() override {
    SetMessageHook([this](const QString& text, MsgKind kind) {
      shown_.push_back({text, kind});
      return static_cast<int>(MsgOk);
    });
  }
  void TearDown() override { SetMessageHook({}); }

  // Writes the ini, then builds a PlainSource over that folder with a clock fixed at 0 and loads
  // it, so the form reads values already in memory.
  std::unique_ptr<PlainSource> Load(const std::string& text) {
    WriteFileBytes(dir_.file("plain.ini"), text);
    auto s = std::make_unique<PlainSource>(dir_.path(), std::make_shared<FixedClock>(0));
    s->Load();
    return s;
  }
  std::string File() const { return ReadFileBytes(dir_.file("plain.ini")); }

  TempDir dir_;
  TempDir config_;
  // XDG_CONFIG_HOME is set to config_ for the fixture's life.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
  std::vector<Shown> shown_;
};

// The proxy is off and the password is stored as plain text. The alt_tickers section lets a test
// check that OK leaves other sections alone.
const char* kSettings =
    "[main]\nurl=http://h/q?s=%s\nnot_deltemp=1\nconnect_timeout=45\nproxy_enable=0\n"
    "proxy_server=10.0.0.1\nproxy_port=3128\nproxy_user=bob\nproxy_password=plain\n"
    "[alt_tickers]\nGAZ=GAZP\n";

TEST_F(FormTest, OpensWithTheValuesInMemory) {
  auto s = Load(kSettings);
  // Every control is filled from the loaded settings; the timeout spinner tops out at 100 and the
  // password field is masked.
  TFormConfig form(*s, RussianShortFormTexts("FINAM"));
  EXPECT_EQ(form.windowTitle(), "FINAM");
  EXPECT_EQ(form.Memo1->toPlainText(), "http://h/q?s=%s");
  EXPECT_TRUE(form.CheckBox9->isChecked());
  EXPECT_EQ(form.CheckBox9->text(), "Не удалять временные файлы");
  EXPECT_EQ(form.UpDown3->value(), 45);
  EXPECT_EQ(form.UpDown3->maximum(), 100);
  EXPECT_FALSE(form.CheckBox2->isChecked());
  EXPECT_EQ(form.Edit3->text(), "10.0.0.1");
  EXPECT_EQ(form.Edit4->text(), "3128");
  EXPECT_EQ(form.Edit5->text(), "bob");
  EXPECT_EQ(form.Edit6->text(), "plain");
  EXPECT_EQ(form.Edit6->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.Button4->text(), "Отмена");
}

TEST_F(FormTest, ProxyControlsFollowTheCheckBox) {
  auto s = Load(kSettings);
  TFormConfig form(*s, ShortFormTexts{"Plain settings"});
  EXPECT_FALSE(form.Edit3->isEnabled());
  EXPECT_FALSE(form.Label8->isEnabled());
  form.CheckBox2->setChecked(true);
  // setChecked alone does not change which controls are enabled, so the handler is called by hand.
  form.CheckBox2Click();
  for (QWidget* w : {static_cast<QWidget*>(form.Edit3), static_cast<QWidget*>(form.Edit4),
                     static_cast<QWidget*>(form.Edit5), static_cast<QWidget*>(form.Edit6),
                     static_cast<QWidget*>(form.Label5), static_cast<QWidget*>(form.Label7),
                     static_cast<QWidget*>(form.Label8)})
    EXPECT_TRUE(w->isEnabled());
  // The timeout spinner does not follow the proxy box.
  EXPECT_TRUE(form.UpDown3->isEnabled());
}

// OK writes eight [main] keys with url last and drops the memo's trailing newline. The password is
// stored protected with an "sbx1:" prefix, and the new values reach the in-memory frame as well.
TEST_F(FormTest, OkWritesTheEightKeysInOrderAndTakesThemIntoMemory) {
  auto s = Load("[alt_tickers]\nGAZ=GAZP\n");
  TFormConfig form(*s, ShortFormTexts{"Plain settings"});
  form.Memo1->setPlainText("http://h/new?s=%s\n");
  form.CheckBox9->setChecked(true);
  form.UpDown3->setValue(7);
  form.CheckBox2->setChecked(true);
  form.Edit3->setText("proxy.local");
  form.Edit4->setText("8080");
  form.Edit5->setText("ann");
  form.Edit6->setText("пароль");
  form.Button1Click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(shown_.empty());
  IniFile ini(dir_.file("plain.ini"));
  EXPECT_EQ(ini.ReadSection("main"),
            (std::vector<std::string>{"not_deltemp", "connect_timeout", "proxy_enable", "proxy_server",
                                      "proxy_port", "proxy_user", "proxy_password", "url"}));
  EXPECT_EQ(ini.ReadString("main", "url", ""), "http://h/new?s=%s");
  EXPECT_EQ(ini.ReadString("main", "connect_timeout", ""), "7");
  EXPECT_EQ(ini.ReadString("main", "proxy_enable", ""), "1");
  std::string stored = ini.ReadString("main", "proxy_password", "");
  EXPECT_EQ(stored.rfind("sbx1:", 0), 0u);
  EXPECT_EQ(UnprotectSecret(stored), "пароль");
  EXPECT_EQ(ini.ReadString("alt_tickers", "GAZ", ""), "GAZP");
  auto f = s->Frame();
  EXPECT_EQ(f->Url(), "http://h/new?s=%s");
  EXPECT_EQ(f->connectTimeout, 7);
  EXPECT_EQ(f->proxy.port, 8080);
  EXPECT_EQ(f->proxy.password, "пароль");
}

// With urlFirst set, url is written before the other keys.
TEST_F(FormTest, UrlFirstOrderForPlugInsThatAskForIt) {
  auto s = Load("");
  ShortFormTexts texts{"Nasdaq - settings"};
  texts.urlFirst = true;
  TFormConfig form(*s, texts);
  form.Button1Click();
  IniFile ini(dir_.file("plain.ini"));
  EXPECT_EQ(ini.ReadSection("main").front(), "url");
}

// The port is checked before anything is written. On "80a" one error is shown, the dialog is
// rejected, the file keeps its bytes and the timeout of 9 is never taken.
TEST_F(FormTest, PortThatIsNoIntegerSavesNothing) {
  auto s = Load(kSettings);
  const std::string before = File();
  TFormConfig form(*s, ShortFormTexts{"Plain settings"});
  form.UpDown3->setValue(9);
  form.Edit4->setText("80a");
  form.Button1Click();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, "'80a' is not a valid integer value.");
  EXPECT_EQ(shown_[0].kind, MsgKind::Error);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(s->Frame()->connectTimeout, 45);
}

// Escape rejects the dialog like Cancel, so the changed timeout is neither written nor taken into
// memory.
TEST_F(FormTest, EscapeClosesLikeCancel) {
  auto s = Load(kSettings);
  const std::string before = File();
  TFormConfig form(*s, ShortFormTexts{"Plain settings"});
  form.UpDown3->setValue(9);
  form.FormKeyPress(Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(s->Frame()->connectTimeout, 45);
}

}  // namespace
