#include "app/QtSerbianTexts.h"

namespace {

struct Text {
    const char *source;
    const char *serbian;
};

struct ContextText {
    const char *context;
    const char *source;
    const char *serbian;
};

// Qt's source texts as Qt 6 writes them; "&" marks the key of a button or a menu item.
const Text kTexts[] = {
    // Standard buttons
    {"OK", "U redu"},
    {"&OK", "&U redu"},
    {"Cancel", "Odustajem"},
    {"&Cancel", "&Odustajem"},
    {"&Yes", "&Da"},
    {"&No", "&Ne"},
    {"Yes to &All", "Da za &sve"},
    {"N&o to All", "N&e za sve"},
    {"Save", "Snimi"},
    {"Save All", "Snimi sve"},
    {"Open", "Otvori"},
    {"Close", "Zatvori"},
    {"Apply", "Primeni"},
    {"Discard", "Odbaci"},
    {"Help", "Pomoć"},
    {"Reset", "Poništi"},
    {"Restore Defaults", "Podrazumevane vrednosti"},
    {"Retry", "Pokušaj ponovo"},
    {"Ignore", "Zanemari"},
    {"Abort", "Prekini"},
    // Message boxes and input dialogs
    {"Show Details...", "Prikaži detalje..."},
    {"Hide Details...", "Sakrij detalje..."},
    {"Enter a value:", "Unesite vrednost:"},
    // The context menus of text fields and of the script editor
    {"&Undo", "&Opozovi"},
    {"&Redo", "&Ponovi"},
    {"Cu&t", "&Iseci"},
    {"&Copy", "&Kopiraj"},
    {"&Paste", "&Nalepi"},
    {"Delete", "Obriši"},
    {"Select All", "Izaberi sve"},
    {"&Select All", "&Izaberi sve"},
    {"Copy &Link Location", "Kopiraj &adresu veze"},
    {"&Step up", "&Povećaj"},
    {"Step &down", "&Smanji"},
    // The file dialog
    {"Look in:", "Traži u:"},
    {"File &name:", "&Ime fajla:"},
    {"Files of type:", "Vrsta fajlova:"},
    {"&Open", "&Otvori"},
    {"&Save", "&Snimi"},
    {"&Choose", "&Izaberi"},
    {"Save As", "Snimi kao"},
    {"Find Directory", "Izaberite folder"},
    {"Back", "Nazad"},
    {"Forward", "Napred"},
    {"Parent Directory", "Nadređeni folder"},
    {"Go back", "Nazad"},
    {"Go forward", "Napred"},
    {"Go to the parent directory", "U nadređeni folder"},
    {"Create New Folder", "Napravi novi folder"},
    {"Create a New Folder", "Napravi novi folder"},
    {"New Folder", "Novi folder"},
    {"&New Folder", "&Novi folder"},
    {"List View", "Lista"},
    {"Detail View", "Detalji"},
    {"Change to list view mode", "Prikaz u vidu liste"},
    {"Change to detail view mode", "Prikaz sa detaljima"},
    {"Sidebar", "Bočna traka"},
    {"List of places and bookmarks", "Mesta i obeleživači"},
    {"Directories", "Folderi"},
    {"Directory:", "Folder:"},
    {"Files", "Fajlovi"},
    {"File", "Fajl"},
    {"Folder", "Folder"},
    {"File Folder", "Folder"},
    {"%1 File", "%1 fajl"},
    {"All Files (*)", "Svi fajlovi (*)"},
    {"All files (*)", "Svi fajlovi (*)"},
    {"&Delete", "O&briši"},
    {"&Rename", "P&reimenuj"},
    {"Remove", "Ukloni"},
    {"Show &hidden files", "Prikaži &skrivene fajlove"},
    {"Recent Places", "Skorašnja mesta"},
    {"My Computer", "Računar"},
    {"Computer", "Računar"},
    {"Unknown", "Nepoznato"},
    {"Drive", "Disk"},
    {"Shortcut", "Prečica"},
    {"%1 already exists.\nDo you want to replace it?", "%1 već postoji.\nŽelite li da ga zamenite?"},
    {"%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nFajl nije pronađen.\nProverite da li je ime fajla ispravno."},
    {"%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nFolder nije pronađen.\nProverite da li je ime foldera ispravno."},
    {"'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' je zaštićen od upisa.\nŽelite li ipak da ga obrišete?"},
    {"Are you sure you want to delete '%1'?", "Da li sigurno želite da obrišete '%1'?"},
    {"Could not delete directory.", "Folder nije obrisan."},
    {"Name", "Ime"},
    {"Size", "Veličina"},
    {"Type", "Vrsta"},
    {"Kind", "Vrsta"},
    {"Date Modified", "Izmenjen"},
    {"Invalid filename", "Neispravno ime fajla"},
    {"<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no punctuation marks.",
     "<b>Ime \"%1\" ne može da se koristi.</b><p>Probajte drugo ime, kraće ili bez znakova interpunkcije."},
    // File errors, as the save of a file reports them
    {"Permission denied", "nema dozvole za pristup"},
    {"No such file or directory", "fajl ili folder ne postoji"},
    {"No space left on device", "nema dovoljno prostora na disku"},
    {"Too many open files", "previše otvorenih fajlova"},
    {"Unknown error", "nepoznata greška"},
    {"file to open is a directory", "fajl koji treba otvoriti je folder"},
    {"Cannot create %1 for output: %2", "Nije moguće napraviti fajl %1 za upis: %2"},
    {"Cannot create %1 for output", "Nije moguće napraviti fajl %1 za upis"},
    {"Cannot open %1 for input", "Nije moguće otvoriti fajl %1 za čitanje"},
    {"Cannot open for output: %1", "Nije moguće otvoriti fajl za upis: %1"},
    {"Existing file %1 is not writable", "U postojeći fajl %1 nije moguće upisati"},
    {"Filename refers to a directory", "Ime fajla je ime foldera"},
    {"Writing canceled by application", "Program je prekinuo upis"},
    {"Failure to write block: %1", "Greška pri upisu: %1"},
    {"Error while renaming: %1", "Greška pri preimenovanju: %1"},
    {"Cannot open destination file: %1", "Nije moguće otvoriti odredišni fajl: %1"},
    {"Destination file exists", "Odredišni fajl već postoji"},
    {"Source file does not exist.", "Izvorni fajl ne postoji."},
    // The print preview
    {"Print Preview", "Pregled pre štampe"},
    {"Next page", "Sledeća strana"},
    {"Previous page", "Prethodna strana"},
    {"First page", "Prva strana"},
    {"Last page", "Poslednja strana"},
    {"Fit width", "Po širini"},
    {"Fit page", "Cela strana"},
    {"Zoom in", "Uvećaj"},
    {"Zoom out", "Umanji"},
    {"Portrait", "Uspravno"},
    {"Landscape", "Položeno"},
    {"Show single page", "Jedna strana"},
    {"Show facing pages", "Dve strane"},
    {"Show overview of all pages", "Sve strane"},
    {"Page setup", "Podešavanje strane"},
    {"Page Setup", "Podešavanje strane"},
    {"Export to PDF", "Izvezi u PDF"},
    // The print dialog and the page setup
    {"&Print", "Š&tampaj"},
    {"&Options >>", "&Opcije >>"},
    {"&Options <<", "&Opcije <<"},
    {"Print to File (PDF)", "Štampa u fajl (PDF)"},
    {"Print To File ...", "Štampa u fajl ..."},
    {"Local file", "Fajl na ovom računaru"},
    {"Write PDF file", "Upis PDF fajla"},
    {"Printer", "Štampač"},
    {"&Name:", "&Ime:"},
    {"P&roperties", "&Svojstva"},
    {"Location:", "Lokacija:"},
    {"Preview", "Pregled"},
    {"Type:", "Vrsta:"},
    {"Output &file:", "Izlazni &fajl:"},
    {"Print range", "Opseg štampe"},
    {"Print all", "Sve"},
    {"Pages from", "Strane od"},
    {"Current Page", "Tekuća strana"},
    {"Copies:", "Broj primeraka:"},
    {"Collate", "Po primercima"},
    {"Reverse", "Obrnutim redom"},
    {"Color Mode", "Boja"},
    {"Color", "U boji"},
    {"Grayscale", "Sivi tonovi"},
    {"Duplex Printing", "Dvostrana štampa"},
    {"Long side", "Po dužoj ivici"},
    {"Short side", "Po kraćoj ivici"},
    {"Page Set:", "Strane:"},
    {"All Pages", "Sve strane"},
    {"Odd Pages", "Neparne strane"},
    {"Even Pages", "Parne strane"},
    {"Pages per sheet:", "Strana po listu:"},
    {"Page order:", "Redosled strana:"},
    {"Paper", "Papir"},
    {"Page size:", "Veličina strane:"},
    {"Width:", "Širina:"},
    {"Height:", "Visina:"},
    {"Paper source:", "Izvor papira:"},
    {"Orientation", "Orijentacija"},
    {"Reverse landscape", "Obrnuto položeno"},
    {"Reverse portrait", "Obrnuto uspravno"},
    {"Margins", "Margine"},
    {"top margin", "gornja margina"},
    {"left margin", "leva margina"},
    {"right margin", "desna margina"},
    {"bottom margin", "donja margina"},
    {"Custom", "Proizvoljno"},
    {"Millimeters (mm)", "Milimetri (mm)"},
    {"Points (pt)", "Tačke (pt)"},
    {"Inches (in)", "Inči (in)"},
    {"Page Layout", "Raspored strane"},
    {"Printer Properties", "Svojstva štampača"},
    {"Job Options", "Opcije štampe"},
    {"Advanced", "Napredno"},
    {"%1 already exists.\nDo you want to overwrite it?", "%1 već postoji.\nŽelite li da ga zamenite?"},
    {"%1 is a directory.\nPlease choose a different file name.", "%1 je folder.\nIzaberite drugo ime fajla."},
    {"File %1 is not writable.\nPlease choose a different file name.",
     "U fajl %1 nije moguće upisati.\nIzaberite drugo ime fajla."},
    {"The 'From' value cannot be greater than the 'To' value.", "Strana 'od' ne može biti veća od strane 'do'."},
    {"Invalid Pages Definition", "Neispravan izbor strana"},
};

// Where a short text means something else in one dialog than elsewhere.
const ContextText kInContext[] = {
    {"QPrintDialog", "Print", "Štampa"},
    {"QPrintPreviewDialog", "Print", "Štampaj"},
    {"QPrintDialog", "OK", "U redu"},
    {"QPrintDialog", "Pages", "Strane"},
    {"QPrintDialog", "Options", "Opcije"},
    {"QPrintDialog", "Copies", "Primerci"},
    {"QPrintDialog", "None", "Ne"},
    {"QPrintDialog", "Selection", "Izabrano"},
    {"QPrintSettingsOutput", "to", "do"},
    {"QPrintSettingsOutput", "Pages", "Strane"},
    {"QPrintSettingsOutput", "Options", "Opcije"},
    {"QPrintSettingsOutput", "Copies", "Primerci"},
    {"QPrintSettingsOutput", "None", "Ne"},
    {"QPrintSettingsOutput", "Selection", "Izabrano"},
    {"QPrintPropertiesWidget", "Page", "Strana"},
    {"QScrollBar", "Scroll here", "Pomeri ovde"},
    {"QScrollBar", "Left edge", "Leva ivica"},
    {"QScrollBar", "Top", "Vrh"},
    {"QScrollBar", "Right edge", "Desna ivica"},
    {"QScrollBar", "Bottom", "Dno"},
    {"QScrollBar", "Page left", "Strana levo"},
    {"QScrollBar", "Page up", "Strana gore"},
    {"QScrollBar", "Page right", "Strana desno"},
    {"QScrollBar", "Page down", "Strana dole"},
    {"QScrollBar", "Scroll left", "Levo"},
    {"QScrollBar", "Scroll up", "Gore"},
    {"QScrollBar", "Scroll right", "Desno"},
    {"QScrollBar", "Scroll down", "Dole"},
};

QByteArray key(const char *context, const char *source)
{
    return QByteArray(context) + '\x1f' + source;
}

} // namespace

QtSerbianTexts::QtSerbianTexts()
{
    for (const Text &t : kTexts)
        m_texts.insert(QByteArray(t.source), QString::fromUtf8(t.serbian));
    for (const ContextText &t : kInContext)
        m_inContext.insert(key(t.context, t.source), QString::fromUtf8(t.serbian));
}

QString QtSerbianTexts::translate(const char *context, const char *sourceText, const char *disambiguation,
                                  int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (!sourceText)
        return QString();
    // Only Qt's own classes: the program writes its texts in Serbian already.
    if (!context || context[0] != 'Q')
        return QString();
    const auto inContext = m_inContext.constFind(key(context, sourceText));
    if (inContext != m_inContext.constEnd())
        return *inContext;
    return m_texts.value(QByteArray(sourceText));
}
