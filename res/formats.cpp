// The German twins of the formats the program logs and prints, keyed by the
// English format. A twin takes the same conversions in the same order (a
// test checks every entry, and that every format the sources log has its
// twin); file, option and key names stay as they are. A new English text
// gets its twin as one more line here.
#include "platform/resource.h"
#include "res/helptexts.h"

namespace {

// Holds the German wording of the programs' messages as pairs: the English printf format, which
// serves as the key, and the German format to use in its place. The pairs cover the window
// program, the console program and the decoding and encoding messages they log. ZoltFormatTables
// hands the list on with its language and length. All of it is constant data, so translating
// changes only which format string is used, while the arguments stay those of the English call.
const RESFORMAT German[] = {
    // The window program
    {"Output directory set to input directory.", "Ausgabeordner ist der Ordner der Eingabedatei."},
    {"Output directory set to %s", "Ausgabeordner ist %s"},
    {"Encode cancelled.", "Kodieren abgebrochen."},
    {"Decode cancelled.", "Dekodieren abgebrochen."},
    {"No text on the clipboard to decode.", "Die Zwischenablage enthält keinen Text zum Dekodieren."},
    {"ERROR: the clipboard could not be decoded: %s", "FEHLER: die Zwischenablage konnte nicht dekodiert werden: %s"},
    {"Folder passed over: %s", "Ordner übergangen: %s"},
    {"ERROR: could not open %s with xdg-open: %s", "FEHLER: %s konnte nicht mit xdg-open geöffnet werden: %s"},
    {"zoltwork: standard output: %s\n", "zoltwork: Standardausgabe: %s\n"},
    {"zoltwork: no display: start it on a desktop, or use zoltwork-cli\n",
     "zoltwork: keine Anzeige: starten Sie es auf einer Arbeitsfläche, oder benutzen Sie zoltwork-cli\n"},
    {WindowUsage,
     "Aufruf: zoltwork [DATEI...]\n"
     "        zoltwork -- DATEI...\n"
     "        zoltwork --help | --version\n"
     "\n"
     "Öffnet das Fenster von Zolterra. Mit DATEI wird jeder Abschnitt von DATEI\n"
     "neben ihr (oder in den Ausgabeordner) dekodiert, dann endet das Programm;\n"
     "mehrere Dateien sind ein Satz, dessen Teile einer Datei sich in beliebiger\n"
     "Reihenfolge zusammenfügen. Jedes Argument ist ein Pfad, Leerzeichen\n"
     "eingeschlossen (setzen Sie einen Namen mit Leerzeichen in Anführungszeichen),\n"
     "und Pfade, die mit -- beginnen, folgen auf --. Ohne Anzeige werden die\n"
     "Dateien dekodiert, wie zoltwork-cli sie dekodiert, mit dessen Exit-Status.\n"},
    {"Log saved as %s", "Protokoll gespeichert als %s"},
    {"ERROR: the log could not be saved as %s: %s", "FEHLER: das Protokoll konnte nicht als %s gespeichert werden: %s"},
    {"ERROR: could not save settings to %s: %s", "FEHLER: die Einstellungen konnten nicht in %s gespeichert werden: %s"},
    {"could not read settings from %s: %s", "die Einstellungen konnten nicht aus %s gelesen werden: %s"},
    {"The Zolterra developers", "Die Zolterra-Entwickler"},

    // The API layer's own texts
    {"Error", "Fehler"},
    {"%s already exists.\nDo you want to replace it?", "%s ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?"},
    {"Confirm Save As", "Speichern unter bestätigen"},
    {"Message log", "Meldungsprotokoll"},

    // The console program
    {"output folder is not a folder: %s", "der Ausgabeordner ist kein Ordner: %s"},
    {"no command given", "kein Befehl angegeben"},
    {"unknown command: %s", "unbekannter Befehl: %s"},
    {"unknown format: %s (give uu, xx, base64 or yenc)", "unbekanntes Format: %s (uu, xx, base64 oder yenc angeben)"},
    {"option %s needs a value", "Option %s braucht einen Wert"},
    {"option %s is for %s only", "Option %s gilt nur für %s"},
    {"unknown option: -%c", "unbekannte Option: -%c"},
    {"unknown or ambiguous option: %s", "unbekannte oder mehrdeutige Option: %s"},
    {"no input files (give - to read standard input)", "keine Eingabedateien (- liest die Standardeingabe)"},
    {"option --name is for one input only", "Option --name gilt nur für eine Eingabe"},
    {"option --name needs a name", "Option --name braucht einen Namen"},
    {"standard input needs --name NAME for its begin line", "die Standardeingabe braucht --name NAME für ihre begin-Zeile"},
    {"option -o needs a path", "Option -o braucht einen Pfad"},
    {"option -o FILE is for one input only; use -d DIR", "Option -o DATEI gilt nur für eine Eingabe; benutzen Sie -d ORDNER"},
    {"zoltwork-cli: %s\n%sTry 'zoltwork-cli --help' for more information.\n",
     "zoltwork-cli: %s\n%s»zoltwork-cli --help« gibt weitere Informationen.\n"},
    {ConsoleUsage,
     "Aufruf: zoltwork-cli encode [OPTIONEN] [DATEI...]\n"
     "        zoltwork-cli decode [OPTIONEN] [DATEI...]\n"
     "        zoltwork-cli --help | --version\n"},
    {ConsoleHelp,
     "Kodiert jede DATEI in DATEI.uue (oder den Text eines anderen --format) oder\n"
     "dekodiert jeden Abschnitt jeder DATEI in seine Dateien. Eine DATEI - ist die\n"
     "Standardeingabe; ohne DATEI wird die Standardeingabe gelesen, wenn sie kein\n"
     "Terminal ist. Die Einstellungen kommen aus der Einstellungsdatei des\n"
     "Fensterprogramms; Optionen, vor oder nach dem Befehl, ersetzen sie für\n"
     "diesen Lauf und werden nie gespeichert.\n"
     "\n"
     "Optionen:\n"
     "  -o PFAD                 die Ausgabe nach PFAD schreiben, wenn er ein Ordner\n"
     "                          ist; sonst ist PFAD die eine Ausgabedatei (eine\n"
     "                          Eingabe, eine dekodierte Datei); - für --stdout\n"
     "  -d, --output-dir=ORDNER die Ausgabedateien nach ORDNER schreiben, der\n"
     "                          angelegt wird, wenn er fehlt (\"\" für den aktuellen\n"
     "                          Ordner beim Kodieren, neben die Eingabe beim\n"
     "                          Dekodieren)\n"
     "      --stdout            die Daten auf die Standardausgabe schreiben, keine\n"
     "                          Datei (das Protokoll geht dann auf die\n"
     "                          Standardfehlerausgabe)\n"
     "      --overwrite         vorhandene Dateien ersetzen (Vorgabe: sie behalten\n"
     "                          und ihre Dateien übergehen, was als Fehler zählt)\n"
     "  -q, --quiet             kein Protokoll; nur Fehler, auf der\n"
     "                          Standardfehlerausgabe\n"
     "      --no-progress       keine Fortschrittszeile im Terminal\n"
     "      --no-settings       die Einstellungsdatei nicht lesen\n"
     "  -h, --help              diese Hilfe zeigen\n"
     "      --version           die Version zeigen\n"
     "encode:\n"
     "      --format=FORMAT     uu (uuencode, die Vorgabe: DATEI.uue), xx (xxencode:\n"
     "                          DATEI.xxe), base64 (begin-base64: DATEI.b64) oder\n"
     "                          yenc (yEnc: DATEI.yenc)\n"
     "      --parts=N           den Text in N Teilen schreiben, jeder eine eigene\n"
     "                          Datei: DATEI.001.uue, DATEI.002.uue, ... (uu, xx,\n"
     "                          yenc)\n"
     "      --part-lines=ZEILEN Teile von je ZEILEN Datenzeilen schreiben (yenc:\n"
     "                          ZEILEN mal 128 Bytes); 0 für einen Text\n"
     "  -n, --name=NAME         der Name in der begin-Zeile (und NAME mit der\n"
     "                          Endung des Formats), für eine Eingabe; nötig für\n"
     "                          die Standardeingabe\n"
     "      --table, --no-table die Kodiertabelle vor die Daten schreiben (uu)\n"
     "      --size, --no-size   die Größenangabe nach den Daten schreiben (uu, xx)\n"
     "      --backquote, --no-backquote\n"
     "                          den Wert 0 als ` statt als Leerzeichen schreiben (uu)\n"
     "decode:\n"
     "      --check-size, --no-check-size\n"
     "                          jede Datei mit ihrer Größenangabe vergleichen\n"
     "      --checksums, --no-checksums\n"
     "                          das Prüfzeichen jeder Zeile prüfen\n"
     "      --launch, --no-launch\n"
     "                          jedes dekodierte Dokument mit seinem Programm öffnen\n"
     "                          (ein dekodiertes Programm wird nie ausgeführt)\n"
     "      --list              die Dateien auflisten, die die Eingaben enthalten\n"
     "                          (Name, gefundene Teile ihrer Gesamtzahl, fehlende\n"
     "                          Teile, Größe); nichts wird geschrieben\n"
     "      --test              alles dekodieren und prüfen, keine Datei schreiben\n"
     "      --keep-mode         jeder Datei die Zugriffsrechte ihrer begin-Zeile\n"
     "                          geben, ohne die umask (nie setuid, setgid, sticky)\n"
     "      --json              ein JSON-Objekt je Ausgabedatei auf die\n"
     "                          Standardausgabe (das Protokoll geht auf die\n"
     "                          Standardfehlerausgabe)\n"
     "  -j, --jobs=N            N Eingaben zugleich dekodieren (Vorgabe: die\n"
     "                          Prozessoren, die das Programm nutzen darf); 1 für\n"
     "                          eine nach der anderen\n"
     "\n"
     "Die DATEIen eines decode sind eine Menge: die Teile einer Datei werden über\n"
     "sie hinweg in beliebiger Reihenfolge zusammengefügt, nach der Nummerierung in\n"
     "ihren Betreffzeilen oder Trennzeilen:\n"
     "  zoltwork-cli decode part3.txt part1.txt part2.txt\n"
     "Teile, die als einzelne Dateien gespeichert sind, fügt auch eine Pipe zusammen:\n"
     "  cat part1.txt part2.txt part3.txt | zoltwork-cli decode -\n"
     "\n"
     "Exit-Status:\n"
     "  0    jede Datei wurde kodiert, oder jede Eingabe gelesen und jeder\n"
     "       Abschnitt ohne Fehler dekodiert und geprüft\n"
     "  1    etwas ist fehlgeschlagen (auch: eine Eingabe ohne kodierte Datei, eine\n"
     "       Datei, die übergangen wurde, weil sie vorhanden ist, eine Datei, der\n"
     "       Teile fehlen oder die falsche Prüfsummen hat)\n"
     "  2    falscher Aufruf\n"
     "  130  unterbrochen (Strg+C); die gerade geschriebene Datei wird verworfen\n"},
    {"ERROR: could not create the folder %s: %s", "FEHLER: der Ordner %s konnte nicht angelegt werden: %s"},
    {"failed", "fehlgeschlagen"},
    {"standard output", "Standardausgabe"},
    {"no such file", "Datei nicht vorhanden"},
    {"no encoded file found", "keine kodierte Datei gefunden"},
    {"file exists, passed over (--overwrite replaces it)", "Datei vorhanden, übergangen (--overwrite ersetzt sie)"},
    {"file exists, passed over", "Datei vorhanden, übergangen"},
    {"cannot open for reading", "kann nicht zum Lesen geöffnet werden"},
    {"cannot create the file", "die Datei kann nicht angelegt werden"},
    {"License MIT: <https://opensource.org/licenses/MIT>", "Lizenz MIT: <https://opensource.org/licenses/MIT>"},

    // Decoding
    {"ERROR: %s", "FEHLER: %s"},
    {"ERROR: could not read %s: %s", "FEHLER: %s konnte nicht gelesen werden: %s"},
    {"ERROR: several files in %s; use -d DIR", "FEHLER: mehrere Dateien in %s; benutzen Sie -d ORDNER"},
    {"Processing input file: %s", "Eingabedatei wird verarbeitet: %s"},
    {"Could not open file for read.", "Die Datei konnte nicht zum Lesen geöffnet werden."},
    {"Stopped by the user: %s not read to its end.", "Vom Benutzer angehalten: %s nicht bis zum Ende gelesen."},
    {"No encoded file found in %s.", "Keine kodierte Datei in %s gefunden."},
    {"Processed %ld output file.", "%ld Ausgabedatei verarbeitet."},
    {"Processed %ld output files.", "%ld Ausgabedateien verarbeitet."},
    {"Size check matched %ld bytes.", "Größenprüfung stimmt: %ld Bytes."},
    {"Size check not done. No size data in input file.", "Keine Größenprüfung: die Eingabedatei enthält keine Größenangabe."},
    {"Size Error:%s", "Größenfehler: %s"},
    {"ERROR: no usable file name in %s", "FEHLER: kein brauchbarer Dateiname in %s"},
    {"File exists: %s. User chose to bypass.", "Datei vorhanden: %s. Vom Benutzer übergangen."},
    {"Cannot open file for write: %s.", "Die Datei kann nicht zum Schreiben geöffnet werden: %s."},
    {"File could not be opened: %s. User chose to bypass.", "Die Datei konnte nicht geöffnet werden: %s. Vom Benutzer übergangen."},
    {"ERROR: error writing to %s: %s", "FEHLER: Fehler beim Schreiben von %s: %s"},
    {"ERROR: no `end' line", "FEHLER: keine »end«-Zeile"},
    {"Stopped by the user: %s not written.", "Vom Benutzer angehalten: %s nicht geschrieben."},
    {"Creating %s as %s", "%s wird als %s angelegt"},
    {"Alphabet of %s: the table on lines %lu-%lu", "Alphabet von %s: die Tabelle in den Zeilen %lu-%lu"},
    {"Alphabet of %s: xxencode", "Alphabet von %s: xxencode"},
    {"sums: %u %ld %ld", "Summen: %u %ld %ld"},
    {"file should have been %ld bytes long but was %ld.", "die Datei hätte %ld Bytes lang sein sollen, war aber %ld."},
    {"file=%ld data=%ld", "Datei=%ld Daten=%ld"},
    {"no usable file name in %s", "kein brauchbarer Dateiname in %s"},
    {"no `end' line", "keine »end«-Zeile"},
    {"ERROR: output directory %s: %s", "FEHLER: Ausgabeordner %s: %s"},
    {"ERROR: could not write %s: %s", "FEHLER: %s konnte nicht geschrieben werden: %s"},
    {"%s could not be published atomically on its file system.",
     "%s konnte auf seinem Dateisystem nicht atomar veröffentlicht werden."},
    {"%s was written but closing it failed: %s; it may be incomplete",
     "%s wurde geschrieben, aber das Schließen schlug fehl: %s; die Datei ist vielleicht unvollständig"},
    {"output directory %s: %s", "Ausgabeordner %s: %s"},
    {"ERROR: %s is not a regular file", "FEHLER: %s ist keine reguläre Datei"},
    {"not a regular file", "keine reguläre Datei"},
    {"ERROR: standard output is the input file: %s", "FEHLER: die Standardausgabe ist die Eingabedatei: %s"},
    {"it is the input file", "sie ist die Eingabedatei"},
    {"ERROR: cannot write to standard output: %s", "FEHLER: die Standardausgabe kann nicht beschrieben werden: %s"},
    {"%s kept; the partial data is in %s", "%s behalten; die unvollständigen Daten stehen in %s"},
    {"ERROR: output file is the input file: %s", "FEHLER: die Ausgabedatei ist die Eingabedatei: %s"},
    {"output file is the input file: %s", "die Ausgabedatei ist die Eingabedatei: %s"},
    {"ERROR:Bad Checksum lines %lu-%lu", "FEHLER: falsche Prüfsumme in den Zeilen %lu-%lu"},
    {"ERROR: lines %lu-%lu of %s do not agree with their length characters",
     "FEHLER: die Zeilen %lu-%lu von %s passen nicht zu ihren Längenzeichen"},
    {"ERROR: Input ended unexpectedly!", "FEHLER: Die Eingabe endete unerwartet!"},
    {"Line count: %lu", "Zeilenzahl: %lu"},
    {"ERROR: %s may be missing data: line %lu between parts was skipped",
     "FEHLER: %s fehlen vielleicht Daten: Zeile %lu zwischen den Teilen wurde übersprungen"},
    {"ERROR: could not run %s: %s", "FEHLER: %s konnte nicht ausgeführt werden: %s"},
    {"could not open %s with %s: %s", "%s konnte nicht mit %s geöffnet werden: %s"},
    {"not found", "nicht gefunden"},
    {"permission denied", "Zugriff verweigert"},
    {"out of memory", "Speicher erschöpft"},
    {"not a program this system can start", "kein Programm, das dieses System starten kann"},
    {"could not be started", "konnte nicht gestartet werden"},

    {"Testing only: no file is written.", "Nur ein Test: keine Datei wird geschrieben."},
    {"option --json writes to standard output; --stdout and -o - cannot go with it",
     "Option --json schreibt auf die Standardausgabe; --stdout und -o - gehen nicht mit ihr"},

    {"ERROR: the output folder %s was moved while the job ran; its files are in %s",
     "FEHLER: der Ausgabeordner %s wurde verschoben, während der Auftrag lief; seine Dateien sind in %s"},
    {"the output folder was moved while the job ran; its files are in %s",
     "der Ausgabeordner wurde verschoben, während der Auftrag lief; seine Dateien sind in %s"},

    // Partial files
    {"ERROR: %s is incomplete: %s", "FEHLER: %s ist unvollständig: %s"},
    {"writing failed: %s", "Schreiben fehlgeschlagen: %s"},
    {"closing it failed: %s", "Schließen fehlgeschlagen: %s"},
    {"could not read %s: %s", "%s konnte nicht gelesen werden: %s"},
    {"lines do not agree with their length characters", "Zeilen stimmen nicht mit ihren Längenzeichen überein"},
    {"text between parts that may have been data was skipped",
     "Text zwischen Teilen, der Daten gewesen sein kann, wurde übersprungen"},

    // Messages sent in pieces
    {"ERROR: could not rebuild %s: %s", "FEHLER: %s konnte nicht wiederhergestellt werden: %s"},
    {"Part %lu of %s is there twice; the first copy is used.",
     "Teil %lu von %s ist doppelt vorhanden; die erste Kopie wird verwendet."},
    {"ERROR: could not keep part %lu of %s: %s", "FEHLER: Teil %lu von %s konnte nicht aufbewahrt werden: %s"},

    // Text parts read for sections
    {"ERROR: could not keep %s in the temporary folder: %s",
     "FEHLER: %s konnte nicht im temporären Ordner aufbewahrt werden: %s"},
    {"ERROR: part %lu of %s lies past its total of %lu", "FEHLER: Teil %lu von %s liegt hinter der Gesamtzahl %lu"},
    {"%s is missing the parts after %lu (no part gave the total)",
     "%s fehlen die Teile nach %lu (kein Teil nannte die Gesamtzahl)"},
    {"%s is missing part %s and the parts after %lu (no part gave the total)",
     "%s fehlen Teil %s und die Teile nach %lu (kein Teil nannte die Gesamtzahl)"},
    {"%s is missing parts %s and the parts after %lu (no part gave the total)",
     "%s fehlen die Teile %s und die Teile nach %lu (kein Teil nannte die Gesamtzahl)"},

    // Sets of inputs and the parts of files
    {"Part %lu of %s was read twice; the copy from %s is used.",
     "Teil %lu von %s wurde zweimal gelesen; die Kopie aus %s wird verwendet."},
    {"Part %lu of %lu of %s", "Teil %lu von %lu von %s"},
    {"Part %lu of %s", "Teil %lu von %s"},
    {"Next part of %s", "Nächster Teil von %s"},
    {"its part %lu could not be kept", "sein Teil %lu konnte nicht aufbewahrt werden"},
    {"Joining %zu part of %s as %s", "%zu Teil von %s wird zu %s zusammengefügt"},
    {"Joining %zu parts of %s as %s", "%zu Teile von %s werden zu %s zusammengefügt"},
    {"parts of %s joined in the order given (no numbering)",
     "Teile von %s in der gegebenen Reihenfolge zusammengefügt (keine Nummerierung)"},
    {"Decoded %s from %zu inputs: %ld complete, %ld with bad checksums, %ld partial or not written.",
     "%s aus %zu Eingaben dekodiert: %ld vollständig, %ld mit falschen Prüfsummen, %ld unvollständig oder nicht "
     "geschrieben."},
    {"a file without a name yet", "eine Datei noch ohne Namen"},
    {"no begin line for part %s of %s", "keine begin-Zeile für Teil %s von %s"},
    {"no begin line for parts %s of %s", "keine begin-Zeile für die Teile %s von %s"},
    {"%s is missing part %s of %lu", "%s fehlt Teil %s von %lu"},
    {"%s is missing parts %s of %lu", "%s fehlen die Teile %s von %lu"},
    {"%ld file", "%ld Datei"},
    {"%ld files", "%ld Dateien"},

    // Mail, news and base64
    {"begin-base64 section of %s", "begin-base64-Abschnitt von %s"},
    {"%s part %s of message %ld of %s", "%s-Teil %s der Nachricht %ld von %s"},
    {"%s part %s of %s", "%s-Teil %s von %s"},
    {"Kept %lu bad quoted-printable escapes in %s as they stand, the first on line %lu.",
     "%lu fehlerhafte quoted-printable-Folgen in %s unverändert behalten, die erste in Zeile %lu."},
    {"Skipped %s.", "Übersprungen: %s."},
    {"Decoded %lld bytes, CRC-32 %08x.", "%lld Bytes dekodiert, CRC-32 %08x."},
    {"%lu characters outside base64 in %s, the first on line %lu",
     "%lu Zeichen außerhalb von base64 in %s, das erste in Zeile %lu"},
    {"base64 data of %s is cut short", "die base64-Daten von %s sind abgeschnitten"},
    {"no `====' line", "keine »====«-Zeile"},

    // yEnc
    {"yEnc file %s: %llu bytes", "yEnc-Datei %s: %llu Bytes"},
    {"yEnc file %s", "yEnc-Datei %s"},
    {"Size check matched %llu bytes.", "Größenprüfung stimmt: %llu Bytes."},
    {"CRC check matched %s.", "CRC-Prüfung stimmt: %s."},
    {"CRC check not done. No crc32 in input file.", "Keine CRC-Prüfung: die Eingabedatei enthält kein crc32."},
    {"yEnc part %lu of %s", "yEnc-Teil %lu von %s"},
    {"yEnc part %lu of %lu of %s: bytes %llu-%llu", "yEnc-Teil %lu von %lu von %s: Bytes %llu-%llu"},
    {"yEnc part %lu of %s: bytes %llu-%llu", "yEnc-Teil %lu von %s: Bytes %llu-%llu"},
    {"Part %lu of %s was decoded before; this copy is the same.",
     "Teil %lu von %s wurde schon dekodiert; diese Kopie ist gleich."},
    {"Part CRC check not done. No pcrc32 in input file.", "Keine CRC-Prüfung des Teils: die Eingabedatei enthält kein pcrc32."},
    {"Part CRC check matched %s.", "CRC-Prüfung des Teils stimmt: %s."},
    {"yEnc file %s: 1 part joined", "yEnc-Datei %s: 1 Teil zusammengefügt"},
    {"yEnc file %s: %zu parts joined", "yEnc-Datei %s: %zu Teile zusammengefügt"},
    {"bytes %llu-%llu", "Bytes %llu-%llu"},
    {"%s should have been %llu bytes long by its %s line but was %llu.",
     "%s hätte %llu Bytes lang sein sollen (laut seiner %s-Zeile), war aber %llu."},
    {"no =yend line for %s", "keine =yend-Zeile für %s"},
    {"the =ybegin line of %s gives no size", "die =ybegin-Zeile von %s nennt keine Größe"},
    {"%s has CRC %s but its =yend line says crc32=%s", "%s hat die CRC %s, aber seine =yend-Zeile sagt crc32=%s"},
    {"%s has CRC %s but its =yend line says pcrc32=%s", "%s hat die CRC %s, aber seine =yend-Zeile sagt pcrc32=%s"},
    {"part %llu of %s", "Teil %llu von %s"},
    {"%s gives no =ypart range", "%s nennt keinen =ypart-Bereich"},
    {"%s: %s lie outside its %llu bytes", "%s: %s liegen außerhalb seiner %llu Bytes"},
    {"%s: %s overlap part %llu", "%s: %s überlappen Teil %llu"},
    {"%s: %s disagree with an earlier copy", "%s: %s weichen von einer früheren Kopie ab"},
    {"%s: %s out of order on standard output", "%s: %s in falscher Reihenfolge auf der Standardausgabe"},
    {"%s: its =yend line says part %llu", "%s: seine =yend-Zeile sagt Teil %llu"},
    {"%s comes after its file was written", "%s kommt, nachdem seine Datei geschrieben wurde"},
    {"%s is missing %s", "%s fehlen %s"},
    {"%s should have been %llu bytes long but its parts join to %llu.",
     "%s hätte %llu Bytes lang sein sollen, aber seine Teile ergeben %llu."},

    // Encoding
    {"Encoding %s as %s.", "%s wird als %s kodiert."},
    {"Open for binary read failed. Infile: %s", "Öffnen zum binären Lesen fehlgeschlagen. Eingabedatei: %s"},
    {"Open for write failed. Outfile: %s", "Öffnen zum Schreiben fehlgeschlagen. Ausgabedatei: %s"},
    {"ERROR: the size of %s changed while it was encoded", "FEHLER: die Größe von %s änderte sich beim Kodieren"},
    {"its size changed while it was encoded", "ihre Größe änderte sich beim Kodieren"},
    {"Encoding complete. %ld lines, %ld bytes.", "Kodieren abgeschlossen. %ld Zeilen, %ld Bytes."},
    {"Encoding %s as %d parts: %s to %s.", "%s wird in %d Teilen kodiert: %s bis %s."},
    {"Part %d of %d written: %s, %ld lines, %ld bytes.", "Teil %d von %d geschrieben: %s, %ld Zeilen, %ld Bytes."},
    {"Encoding complete. %ld lines, %ld bytes in %d parts.",
     "Kodieren abgeschlossen. %ld Zeilen, %ld Bytes in %d Teilen."},
    {"ERROR: the parts of %s are incomplete: %d of %d written",
     "FEHLER: die Teile von %s sind unvollständig: %d von %d geschrieben"},
    {"A base64 text is written whole: parts are for uu, xx and yEnc.",
     "Ein base64-Text wird ganz geschrieben: Teile gibt es für uu, xx und yEnc."},
    {"option --parts needs a number of 1 or more: %s", "Option --parts braucht eine Zahl ab 1: %s"},
    {"option --jobs needs a number of 1 or more: %s", "Option --jobs braucht eine Zahl ab 1: %s"},
    {"option --part-lines needs a number (0 for one text): %s",
     "Option --part-lines braucht eine Zahl (0 für einen Text): %s"},
    {"options --parts and --part-lines exclude each other", "die Optionen --parts und --part-lines schließen sich aus"},
    {"parts are files of their own: not with --stdout or -o -",
     "Teile sind eigene Dateien: nicht mit --stdout oder -o -"},
    {"a base64 text has no parts: --parts and --part-lines are for uu, xx and yenc",
     "ein base64-Text hat keine Teile: --parts und --part-lines gibt es für uu, xx und yenc"},
};

}  // namespace

// Has one row for each language that needs translating. English has none, because its formats are
// the keys themselves. A further language needs an array like German, with the same English keys,
// and a row here with its language constant.
const RESFORMATTABLE ZoltFormatTables[] = {
    {ZOLT_GERMAN, German, static_cast<int>(sizeof German / sizeof German[0])},
};
// Counts languages, not messages: 1 while German is the only table, however many pairs that table
// holds.
const int ZoltFormatTableCount = static_cast<int>(sizeof ZoltFormatTables / sizeof ZoltFormatTables[0]);
