// The text table: every text of the game in its three languages.
#include "ui/strings.h"

#include <iterator>

namespace {

// One text: the name it is listed under, the member it fills and its three translations.
// ChangeLanguage writes through target, while Texts pairs field with the chosen translation and
// leaves the members alone. A member declared and defined without a row here stays empty whatever
// language is chosen, and neither function reports it.
struct Row {
  const char* field;
  // The String members are static, so &Strings::String1 is an ordinary std::string* and not a
  // member pointer: the table can be filled without a Strings object.
  std::string* target;
  const char* en;
  const char* lt;
  const char* ru;
};

// Texts are exact, spaces included: String17 has surrounding spaces in Lithuanian and
// Russian only, the Russian String19 ends in a space, and the Russian String23 ends
// in a Latin "a".
const Row kRows[] = {
    {"String1", &Strings::String1, "Highscore", "Rekordas",
     "Рекорд"},
    {"String3", &Strings::String3, "You lost with score:", "Taškai kai pralaimėjai:",
     "Точки когда ты проиграл:"},
    {"String6", &Strings::String6, " Leave ", " Išeiti ",
     " Покидать "},
    {"String7", &Strings::String7, " Restart ", " Pakartoti ",
     " Перезагружать "},
    {"String8", &Strings::String8, " Revive ", " Prisikelti ",
     " Возрождать "},
    {"String9", &Strings::String9, " Continue ", " Tęsti ",
     " Продолжить "},
    {"String10", &Strings::String10, "Paused", "Žaidimas sustabdytas",
     "Игра приостановлена"},
    {"String11", &Strings::String11, "You have beaten your highscore!", "Tu aplenkei savo seną rekordą!",
     "Вы побили свой высокий балл!"},
    {"String13", &Strings::String13, "Sounds", "Garsai",
     "Звуки"},
    {"String14", &Strings::String14, "Music", "Muzika",
     "Музыка"},
    {"String15", &Strings::String15, "Settings", "Nustatymai",
     "Опции"},
    {"String16", &Strings::String16, "Please arrange this part of the game however you want", "Sudėliok šią žaidimo dalį kaip tu nori",
     "Пожалуйста, расположите эту часть игры так, как вы хотите"},
    {"String17", &Strings::String17, "Confirm", " Patvirtinti ",
     " Подтвердить "},
    {"String18", &Strings::String18, "You received ", "Tu gavai ",
     "Ты получил "},
    {"String19", &Strings::String19, "Inverted controls", "Atvirkščias valdymas",
     "Перевернутые управления "},
    {"String20", &Strings::String20, "Touch controls", "Valdymas pirštu",
     "Управления пальцом"},
    {"String21", &Strings::String21, "Yes", "Taip",
     "Да"},
    {"String22", &Strings::String22, "No", "Ne",
     "Нет"},
    {"String23", &Strings::String23, "Resolution", "Kokybė",
     "Качество"},
    {"String24", &Strings::String24, "Do you want to leave the game ?", "Ar nori išeiti iš žaidimo ?",
     "Вы хотите выйти из игры ?"},
    {"String25", &Strings::String25, "Logout", "Atsijungti",
     "Выйти"},
    {"String26", &Strings::String26, "Submit", "Patvirtinti",
     "Отправить"},
    {"String27", &Strings::String27, "You have reached new highscore on the leaderboard, please enter your nickname below.", "Tu pagerinai vieną iš pasaulio rekordų, įrašyk savo slapyvardį žemiau.",
     "Ты набрали новый рекорд в таблице лидеров, пожалуйста, введите свой псевдоним ниже."},
    {"String28", &Strings::String28, "Enter nickname here...", "Įrašyk savo slapyvardį čia...",
     "Введите свой ник здесь..."},
    {"String30", &Strings::String30, "Please wait", "Palaukite",
     "Пожалуйста, подождите"},
    {"String31", &Strings::String31, "Buy", "Pirkti",
     "Купить"},
    {"String32", &Strings::String32, "Do you want to buy a checkpoint where you lost?", "Ar nori nusipirkti žaidimo pradėjimo vietą ten kur pralaimėjai?",
     "Хотите ли вы купить отправную точку игры с того место где вы проиграли?"},
    {"String33", &Strings::String33, "Do you want to login to your google account and lose all your local data?", "Ar nori prisijungti prie savo google paskyros ir prarasti visą savo lokalų progresą?",
     "Хотите ли вы войти в свой Google учет и потерять все ваши данные?"},
    {"String34", &Strings::String34, "Couldn't get the leaderboard.", "Nepavyko gauti rekordų lentelės.",
     "Не удалось получить таблицу лидеров."},
    {"String36", &Strings::String36, "Color Customization", "Spalvos Keitiklis",
     "Сменщик цвета"},
    {"String37", &Strings::String37, "Guidance Line", "Pagalbinė Linija",
     "Линия наведения"},
    {"String38", &Strings::String38, "Save", "Išsaugoti",
     "Сохранить"},
    {"String39", &Strings::String39, "Login", "Prisijungti",
     "Логин"},
    {"String40", &Strings::String40, "Level", "Lygis",
     "Уровень"},
    {"String41", &Strings::String41, "Black Background", "Juodas Fonas",
     "Черный фон"},
    {"String42", &Strings::String42, "Background Color Customization", "Fono Spalvos Keitiklis",
     "Фон сменщик цвета"},
};

// The column of the table for a code: 0 English, 1 Lithuanian, 2 Russian.
int Column(const std::string& language) {
  // Exact comparison, so "lt" or an empty code falls through to 0 and gets English. A further
  // language needs a test here, a column in Row, a branch in Text and its code in ChangeLanguage's
  // check; left out of that check, it would be turned into "EN" before this function saw it.
  if (language == "LT") return 1;
  if (language == "RU") return 2;
  return 0;
}

// Anything but 1 and 2 gives English, so no column number can lead outside the row. The pointer
// returned is to a string literal, which lasts for the whole run.
const char* Text(const Row& row, int column) { return column == 1 ? row.lt : column == 2 ? row.ru : row.en; }

}  // namespace

// Storage for the static members, empty until ChangeLanguage first runs. The numbers have gaps
// (there is no String2 or String12) and are not row positions: String3 is the second row.
std::string Strings::Language;
std::string Strings::String1;
std::string Strings::String3;
std::string Strings::String6;
std::string Strings::String7;
std::string Strings::String8;
std::string Strings::String9;
std::string Strings::String10;
std::string Strings::String11;
std::string Strings::String13;
std::string Strings::String14;
std::string Strings::String15;
std::string Strings::String16;
std::string Strings::String17;
std::string Strings::String18;
std::string Strings::String19;
std::string Strings::String20;
std::string Strings::String21;
std::string Strings::String22;
std::string Strings::String23;
std::string Strings::String24;
std::string Strings::String25;
std::string Strings::String26;
std::string Strings::String27;
std::string Strings::String28;
std::string Strings::String30;
std::string Strings::String31;
std::string Strings::String32;
std::string Strings::String33;
std::string Strings::String34;
std::string Strings::String36;
std::string Strings::String37;
std::string Strings::String38;
std::string Strings::String39;
std::string Strings::String40;
std::string Strings::String41;
std::string Strings::String42;

void Strings::ChangeLanguage(const std::string& language) {
  Language = language;
  // Column would give English for "DE" anyway. The reset is there so that Language names the texts
  // really in place, and code reading it does not find "DE" beside English texts.
  if (Language != "EN" && Language != "LT" && Language != "RU") Language = "EN";
  const int column = Column(Language);
  // One column serves the whole pass, so the texts do not end as a mix of two languages. Assigning
  // may move a string's characters, so a c_str() pointer taken from a member must not be kept
  // across a change of language.
  for (const Row& row : kRows) *row.target = Text(row, column);
}

// Works from the table and not from the String members, so it gives the same result before the
// first ChangeLanguage and can list a language other than the current one.
std::vector<std::pair<std::string, std::string>> Strings::Texts(const std::string& language) {
  const int column = Column(language);
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(std::size(kRows));
  // Both halves are copied into new strings, so the caller may change the list without touching
  // the table.
  for (const Row& row : kRows) texts.emplace_back(row.field, Text(row, column));
  return texts;
}
