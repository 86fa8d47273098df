#include "results/JsonSchema.h"

#include "ReportSchema.h"
#include "TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray reportSchemaText()
{
    return readFile(QStringLiteral(TRELVO_SOURCE_DIR "/schema/run-report.schema.json"));
}

QJsonValue parse(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
    return doc.array().at(0);
}

// "place: message" of every violation.
QStringList violations(const JsonSchema &schema, const QJsonValue &document)
{
    QStringList out;
    for (const JsonSchema::Violation &v : schema.check(document))
        out << v.place + QStringLiteral(": ") + v.message;
    return out;
}

// Sets (or with an undefined value removes) the member at a JSON pointer of the document.
QJsonValue changed(const QJsonValue &at, const QStringList &path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    const QString &key = path.first();
    if (at.isArray()) {
        QJsonArray a = at.toArray();
        const int i = key.toInt();
        a[i] = changed(a.at(i), path.mid(1), value);
        return a;
    }
    QJsonObject o = at.toObject();
    if (path.size() == 1 && value.isUndefined())
        o.remove(key);
    else
        o[key] = changed(o.value(key), path.mid(1), value);
    return o;
}

// The places python3-jsonschema names, in the form of ours ("/databases/1/outcome", "" for the top).
QStringList placesOf(const QString &violationsText)
{
    QStringList places;
    for (const QString &line : violationsText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString place = line.section(QStringLiteral(": "), 1, 1);
        places << (place == QLatin1String("(top)") ? QString() : QLatin1Char('/') + place);
    }
    places.sort();
    return places;
}

} // namespace

class TestJsonSchema : public QObject
{
    Q_OBJECT
private slots:
    void keywords_data();
    void keywords();
    void refusesWhatItCannotCheck_data();
    void refusesWhatItCannotCheck();
    void referenceLoopEnds();
    void reportsAgreeWithPython_data();
    void reportsAgreeWithPython();
};

void TestJsonSchema::keywords_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");

    const QByteArray counts = R"({"type": "object", "additionalProperties": false, "required": ["a", "b"],
                                  "properties": {"a": {"type": "integer", "minimum": 0}, "b": {"type": ["string", "null"]}}})";
    QTest::newRow("object passes") << counts << QByteArray(R"({"a": 3, "b": null})") << QStringList();
    QTest::newRow("1.0 is a whole number") << counts << QByteArray(R"({"a": 1.0, "b": "x"})") << QStringList();
    QTest::newRow("missing, extra, wrong type, below minimum")
        << counts << QByteArray(R"({"a": -1, "c": true})")
        << QStringList{": nedostaje obavezno polje \"b\"", "/a: vrednost -1 je manja od 0", "/c: polje \"c\" nije predviđeno"};
    QTest::newRow("a fraction is no integer") << counts << QByteArray(R"({"a": 1.5, "b": "x"})")
                                              << QStringList{"/a: tip je number, očekuje se integer"};
    QTest::newRow("null only where allowed") << counts << QByteArray(R"({"a": null, "b": 5})")
                                             << QStringList{"/a: tip je null, očekuje se integer", "/b: tip je integer, očekuje se string ili null"};
    QTest::newRow("not an object at all") << counts << QByteArray("[1]") << QStringList{": tip je array, očekuje se object"};

    const QByteArray enums = R"({"type": "object", "properties": {"kind": {"enum": ["ddl", null]}, "v": {"const": 1}}})";
    QTest::newRow("enum and const pass") << enums << QByteArray(R"({"kind": null, "v": 1})") << QStringList();
    QTest::newRow("enum and const fail") << enums << QByteArray(R"({"kind": "DDL", "v": "1"})")
                                         << QStringList{"/kind: vrednost \"DDL\" nije dozvoljena (dozvoljeno: \"ddl\", null)",
                                                        "/v: vrednost \"1\" mora biti 1"};

    const QByteArray refs = R"({"$defs": {"time": {"type": ["string", "null"], "pattern": "^\\d{4}-\\d{2}$"}},
                                "type": "array", "items": {"$ref": "#/$defs/time"}})";
    QTest::newRow("items through a reference") << refs << QByteArray(R"(["2013-03", null, "13-3", 5])")
                                               << QStringList{"/2: tekst \"13-3\" ne odgovara obrascu ^\\d{4}-\\d{2}$",
                                                              "/3: tip je integer, očekuje se string ili null"};
    // An unanchored pattern matches anywhere, as the standard says.
    QTest::newRow("pattern searches") << QByteArray(R"({"pattern": "[0-9]"})") << QByteArray(R"("abc1")") << QStringList();
    QTest::newRow("pattern applies to strings only") << QByteArray(R"({"pattern": "[0-9]"})") << QByteArray("true") << QStringList();

    const QByteArray sizes = R"({"type": "object", "properties": {"s": {"minLength": 2, "maxLength": 3}, "a": {"minItems": 1, "maxItems": 1}}})";
    QTest::newRow("lengths count characters") << sizes << QByteArray(R"({"s": "žđš", "a": [1]})") << QStringList();
    QTest::newRow("lengths and sizes") << sizes << QByteArray(R"({"s": "x", "a": []})")
                                       << QStringList{"/a: niz ima manje od 1 članova", "/s: tekst je kraći od 2 znakova"};
    // A name with "/" or "~" keeps its place readable and unambiguous.
    QTest::newRow("escaped pointer") << QByteArray(R"({"additionalProperties": {"type": "integer"}})")
                                     << QByteArray(R"({"a/b~c": "x"})") << QStringList{"/a~1b~0c: tip je string, očekuje se integer"};
    QTest::newRow("false schema") << QByteArray(R"({"properties": {"x": false}})") << QByteArray(R"({"x": 1})")
                                  << QStringList{"/x: vrednost nije dozvoljena"};
}

void TestJsonSchema::keywords()
{
    QFETCH(QByteArray, schema);
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    JsonSchema s;
    QString error;
    QVERIFY2(s.load(schema, &error), qPrintable(error));
    QCOMPARE(violations(s, parse(document)), expected);
}

void TestJsonSchema::refusesWhatItCannotCheck_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown keyword") << QByteArray(R"({"properties": {"x": {"anyOf": [{"type": "string"}]}}})")
                                     << "šema se ne može proveriti (/properties/x/anyOf): nepoznata reč \"anyOf\"";
    QTest::newRow("reference to nowhere") << QByteArray(R"({"items": {"$ref": "#/$defs/none"}})")
                                          << "šema se ne može proveriti (/items/$ref): $ref \"#/$defs/none\" ne vodi nikuda u ovoj šemi";
    QTest::newRow("reference outside the document") << QByteArray(R"({"$ref": "https://example.org/s.json"})")
                                                    << "šema se ne može proveriti (/$ref): $ref \"https://example.org/s.json\" ne vodi nikuda u ovoj šemi";
    QTest::newRow("bad pattern") << QByteArray(R"({"pattern": "(["})")
                                 << "šema se ne može proveriti (/pattern): pattern \"([\" nije ispravan izraz";
    QTest::newRow("unknown type") << QByteArray(R"({"type": "int"})") << "šema se ne može proveriti (/type): nepoznat tip \"int\"";
    QTest::newRow("no JSON") << QByteArray("{\"type\": ") << "šema nije JSON: unterminated object (bajt 9)";
}

void TestJsonSchema::refusesWhatItCannotCheck()
{
    QFETCH(QByteArray, schema);
    QFETCH(QString, why);
    JsonSchema s;
    QString error;
    QVERIFY(!s.load(schema, &error));
    QCOMPARE(error, why);
    QVERIFY(!s.isLoaded());
    // Unloaded, nothing passes.
    QCOMPARE(s.check(QJsonObject()).size(), 1);
}

void TestJsonSchema::referenceLoopEnds()
{
    JsonSchema s;
    QString error;
    QVERIFY2(s.load(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})", &error),
             qPrintable(error));
    const QStringList v = violations(s, QJsonValue(1));
    QCOMPARE(v, QStringList{QStringLiteral(": šema ili dokument su preduboko ugnežđeni za proveru")});
}

void TestJsonSchema::reportsAgreeWithPython_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("places");
    // python3-jsonschema names the object that holds a member it does not know, ours the member.
    QTest::addColumn<QStringList>("pythonPlaces");
    const QJsonValue remove = QJsonValue(QJsonValue::Undefined);
    const auto row = [](const char *name, const QString &fixture, const QStringList &path, const QJsonValue &value,
                        const QStringList &places) { QTest::newRow(name) << fixture << path << value << places << places; };
    row("a real report", "ok.json", {}, QJsonValue(), {});
    row("failures and texts to escape", "failures.json", {}, QJsonValue(), {});
    row("script errors, no database", "scripterrors.json", {}, QJsonValue(), {});
    row("the invalid fixture", "invalid.json", {}, QJsonValue(), {"", "/databases/0/durationMs", "/databases/1/outcome", "/exitStatus"});
    row("totals missing", "ok.json", {"totals"}, remove, {""});
    QTest::newRow("unknown top member") << "ok.json" << QStringList{"password"} << QJsonValue("x") << QStringList{"/password"}
                                        << QStringList{""};
    row("schema version", "ok.json", {"schemaVersion"}, 2, {"/schemaVersion"});
    row("time without offset", "ok.json", {"started"}, QJsonValue("2027-01-03T14:38:37"), {"/started"});
    row("time may be null", "ok.json", {"ended"}, QJsonValue(), {});
    row("exit status 3", "ok.json", {"exitStatus"}, 3, {"/exitStatus"});
    row("count is a fraction", "ok.json", {"totals", "executed", "ddl"}, 1.5, {"/totals/executed/ddl"});
    row("sha256 in capitals", "ok.json", {"scripts", "0", "sha256"}, QString(64, QLatin1Char('A')), {"/scripts/0/sha256"});
    row("failure kind unknown", "failures.json", {"databases", "1", "failures", "0", "kind"}, QJsonValue("sql"),
        {"/databases/1/failures/0/kind"});
    row("failure without message", "failures.json", {"databases", "1", "failures", "0", "message"}, remove,
        {"/databases/1/failures/0"});
    row("safety is text", "ok.json", {"databases", "2", "safety"}, QJsonValue("on"), {"/databases/2/safety"});
    row("database is a list", "ok.json", {"databases", "0"}, QJsonArray{1}, {"/databases/0"});
}

// The checker and python3-jsonschema (which the tests have always used) find the same
// places wrong in real reports and in reports spoilt one member at a time.
void TestJsonSchema::reportsAgreeWithPython()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, path);
    QFETCH(QJsonValue, value);
    QFETCH(QStringList, places);
    QFETCH(QStringList, pythonPlaces);

    const QByteArray original = readFile(TestEnv::testData(QStringLiteral("fleet/") + fixture));
    QVERIFY(!original.isEmpty());
    QJsonValue document = QJsonDocument::fromJson(original).object();
    if (!path.isEmpty())
        document = changed(document, path, value);

    JsonSchema s;
    QString error;
    QVERIFY2(s.load(reportSchemaText(), &error), qPrintable(error));
    QStringList ours;
    for (const JsonSchema::Violation &v : s.check(document))
        ours << v.place;
    ours.sort();
    QCOMPARE(ours, places);

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("r.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(document.isObject() ? QJsonDocument(document.toObject()).toJson() : QJsonDocument(document.toArray()).toJson());
    f.close();
    QCOMPARE(placesOf(ReportSchema::violations(f.fileName())), pythonPlaces);
}

QTEST_APPLESS_MAIN(TestJsonSchema)
#include "tst_jsonschema.moc"
