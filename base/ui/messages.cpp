/*
 * Message texts looked up by number, with translation and modal display. MessageText finds the
 * number in a fixed table and passes the text through Qt's translation. LoadLanguageFile and
 * LoadQtTranslations each keep the first translator they manage to install. Every box goes through
 * ShowCaptionedMessage, which a test hook can answer instead of showing a dialog.
 */
#include "base/ui/messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <map>
#include <mutex>

namespace {

const std::map<int, const char*>& Table() {
  // A function-local static is built once, on first use, so its construction does not depend on
  // the order in which globals are initialised.
  static const std::map<int, const char*> table = {
      {100, "Данную операцию не рекомендуется выполнять при запущенном обновлении!"},
      {101, "Обновить"},
      {102, "Отмена"},
      {103, "Вы действительно хотите удалить список: "},
      {104,
       "Данная операция заменит существующие исторические данные, если они были уже "
       "загружены.\nВы действительно хотите продолжить?"},
      {105,
       "Данная операция удалит тикер из списка обновления, а также УДАЛИТ ДАННЫЕ с "
       "диска!\nВы хотите продолжить?"},
      {106, "Редактор данных: "},
      {107,
       "Программа не нашла ни одного модуля обработки форматов данных.\nОперации по "
       "редактированию невозможны."},
      {108, "Необходимо закрыть ранее открытые данные для редактирования."},
      {109, "Программа LibreOffice Calc не установлена на компьютере."},
      {110, "Сохранить изменения?"},
      {111, "Остановить"},
      {112, "Не найден плагин: "},
      {113, "Старт загрузки данных: "},
      {114, "Запрос данных за период: "},
      {115, "Отмена загрузки"},
      {116, "Сохранение данных: "},
      {117, "Сохранение данных"},
      {118, "Закрыть"},
      {119,
       "Программа не нашла ни одного модуля обработки форматов данных.\nОперации по "
       "конвертированию невозможны."},
      {120, "Выберите каталог c исходными данными"},
      {121, "Выберите каталог для выходных данных"},
      {122, "Не заполнены все поля, или пути исходных и выходных данных совпадают."},
      {123,
       "Программа не нашла ни одного модуля источников данных.\nОперации по работе со "
       "списками невозможны."},
      {124,
       "Программа не нашла ни одного модуля обработки форматов данных.\nОперации по "
       "работе со списками невозможны."},
      {126, "Добавить"},
      {127, "Добавление нового списка"},
      {128, "Свойства списка: "},
      {129, "Сохранить"},
      {130, "Укажите место для хранения данных"},
      {132, "Сначала укажите путь к данным."},
      {133, "Не заполнены все данные!"},
      {134, "Недопустимое имя списка!"},
      {135, "Список с таким именем уже существует!"},
      {136, "Идёт загрузка данных.\nВы действительно хотите выйти из программы?"},
  };
  return table;
}

std::mutex g_hookMutex;
MessageHook g_hook;

}  // namespace

QString MessageText(int id) {
  auto it = Table().find(id);
  // An unknown number gives an empty text, so ShowMessage then shows only its suffix.
  if (it == Table().end()) return QString();
  // The number is passed as the disambiguation, so equal source texts under different numbers can
  // be translated differently.
  QString text = QCoreApplication::translate("StringTable", it->second, QByteArray::number(id).constData());
  return text.left(255);
}

bool LoadLanguageFile(const QString& programDir) {
  // Once a translator is installed, later calls return true without loading again.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  const QString locale = QLocale::system().name();  // such as "en_US"
  // The full locale name is tried first, then its language part: "en_US" looks for "mb.en_US",
  // then "mb.en". programDir is joined without a separator, so it must end with one.
  const QString names[] = {locale, locale.section('_', 0, 0)};
  for (const QString& lang : names) {
    if (lang.isEmpty()) continue;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(programDir + "mb." + lang) && QCoreApplication::installTranslator(t)) {
      translator = t;
      return true;
    }
    // A translator that failed to load or install is deleted at once.
    delete t;
  }
  return false;
}

bool LoadQtTranslations(const QLocale& locale) {
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  // Loads Qt's own "qtbase" catalogue for locale from Qt's translations folder.
  if (t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(t)) {
    translator = t;
    return true;
  }
  delete t;
  return false;
}

int ShowMessageText(QWidget* owner, const QString& text, MsgKind kind) {
  return ShowCaptionedMessage(owner, kAppCaption, text, kind);
}

int ShowCaptionedMessage(QWidget* owner, const QString& caption, const QString& text, MsgKind kind) {
  // The hook is copied under the lock and called outside it, as in the folder chooser.
  MessageHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) return hook(text, kind);
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  // Plain text keeps markup in names or paths from being interpreted.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (kind) {
    case MsgKind::Info:
      box.setIcon(QMessageBox::Information);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MsgKind::Question:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MsgKind::QuestionWithCancel:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Only this kind sets an escape button explicitly.
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  int r = box.exec();
  // Qt's button codes are mapped to the program's own values. Any other result, including Ok,
  // gives MsgOk.
  if (r == QMessageBox::Yes) return MsgYes;
  if (r == QMessageBox::No) return MsgNo;
  if (r == QMessageBox::Cancel) return MsgCancel;
  return MsgOk;
}

void ShowRefusedProgramFolder(const QString& dir) {
  ShowMessageText(nullptr,
                  QString("Программа не запускается из каталога\n%1:\nего могут изменить другие пользователи "
                          "(или он принадлежит не вам).\n\nСделайте каталог доступным для записи только вам "
                          "(chmod go-w) и запустите программу снова.")
                      .arg(dir),
                  MsgKind::Error);
}

int ShowMessage(QWidget* owner, int id, MsgKind kind, const QString& suffix) {
  // The suffix is added after translation and stays untranslated.
  return ShowMessageText(owner, MessageText(id) + suffix, kind);
}

void SetMessageHook(MessageHook hook) {
  // An empty hook brings back the real message boxes.
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}
