/*
 * Holds the library's message words as INI text literals, one per language. Section names group
 * the messages by library part, and keys name the messages. Both texts list the same sections and
 * keys. The accessors return views into static literals that stay valid for the whole program, and
 * LibCatalogues pairs each text with its language id.
 */
#include "yac/YACCatalogues.h"

namespace yac {
namespace {

// Every library message has its words here in both languages, with as many "%s" as the message has
// text elements. Keys are matched case-insensitively; a backslash-n in a value becomes a line break.
constexpr std::string_view kPolish = R"ini(
; Polish words of the library messages.
[YACStreams]
SIGErr=Nieprawidłowa sygnatura danych
VERErr=Nieobsługiwana wersja danych

[YACMsgKind]
Error=Błąd
FatalError=Błąd krytyczny
Warning=Ostrzeżenie
Hint=Wskazówka

[YACMsgList]
TooManyErrors=Zbyt wiele błędów, odczyt przerwano

[YACScanner]
UnexpectedEOF=Nieoczekiwany koniec tekstu
EndOfCommentExpected=Brak końca komentarza
StringExceedsEOLn=Napis wykracza poza koniec wiersza
UnknownSymbol=Nieznany symbol %s (kod %s)
InvalidNumericFormat=Nieprawidłowy zapis liczby
InvalidBinData=Nieprawidłowe dane binarne

[YDSScanner]
InstrSepExpected=Oczekiwano znaku ";"
DefEndExpected=Brak końca definicji ("End;")
DefSimpleExpected=Oczekiwano znaku "="
BinDataExpected=Oczekiwano danych binarnych
BooleanExpected=Oczekiwano wartości logicznej (0 lub 1)
GUIDExpected=Oczekiwano identyfikatora GUID
IdentifierExpected=Oczekiwano identyfikatora
NumberExpected=Oczekiwano liczby
IntegerExpected=Oczekiwano liczby całkowitej
StringExpected=Oczekiwano napisu
StringMultiLineNotAllowed=Napis nie może zajmować kilku wierszy
LanguageStringEmpty=Tekst w jednym z języków jest pusty
ValueExpected=Oczekiwano wartości
NestingTooDeep=Zbyt głębokie zagnieżdżenie definicji
)ini";

// Each key here has to match a Polish key with the same number of "%s". UnknownSymbol takes two,
// which are filled in the order they appear.
constexpr std::string_view kEnglish = R"ini(
; English words of the library messages.
[YACStreams]
SIGErr=Invalid data signature
VERErr=Unsupported data version

[YACMsgKind]
Error=Error
FatalError=Fatal error
Warning=Warning
Hint=Hint

[YACMsgList]
TooManyErrors=Too many errors, reading stopped

[YACScanner]
UnexpectedEOF=Unexpected end of text
EndOfCommentExpected=End of comment expected
StringExceedsEOLn=String exceeds end of line
UnknownSymbol=Unknown symbol %s (code %s)
InvalidNumericFormat=Invalid numeric format
InvalidBinData=Invalid binary data

[YDSScanner]
InstrSepExpected=";" expected
DefEndExpected=End of definition ("End;") expected
DefSimpleExpected="=" expected
BinDataExpected=Binary data expected
BooleanExpected=Boolean value (0 or 1) expected
GUIDExpected=GUID expected
IdentifierExpected=Identifier expected
NumberExpected=Number expected
IntegerExpected=Integer expected
StringExpected=String expected
StringMultiLineNotAllowed=String must not span several lines
LanguageStringEmpty=Text is empty in one of the languages
ValueExpected=Value expected
NestingTooDeep=Definitions nested too deeply
)ini";

} // namespace

// This returns a view of static storage, so it never dangles.
std::string_view CatalogueTextPL() {
    return kPolish;
}

std::string_view CatalogueTextEN() {
    return kEnglish;
}

// Polish comes first, then English. The ids are built as strings, while the texts stay views of
// the literals.
std::vector<std::pair<std::string, std::string_view>> LibCatalogues() {
    return {{"pl", kPolish}, {"en", kEnglish}};
}

} // namespace yac
