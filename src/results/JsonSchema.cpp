#include "results/JsonSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// Deeper than any report's schema or document; a $ref that leads back to itself ends here.
constexpr int kMaxDepth = 64;

const QSet<QString> &annotationKeywords()
{
    static const QSet<QString> k = {QStringLiteral("$schema"), QStringLiteral("$id"), QStringLiteral("$comment"),
                                    QStringLiteral("$defs"), QStringLiteral("title"), QStringLiteral("description"),
                                    QStringLiteral("format"), QStringLiteral("default"), QStringLiteral("examples")};
    return k;
}

const QSet<QString> &checkedKeywords()
{
    static const QSet<QString> k = {
        QStringLiteral("type"),      QStringLiteral("enum"),      QStringLiteral("const"),
        QStringLiteral("required"),  QStringLiteral("properties"), QStringLiteral("additionalProperties"),
        QStringLiteral("items"),     QStringLiteral("$ref"),      QStringLiteral("minimum"),
        QStringLiteral("maximum"),   QStringLiteral("minLength"), QStringLiteral("maxLength"),
        QStringLiteral("minItems"),  QStringLiteral("maxItems"),  QStringLiteral("pattern")};
    return k;
}

QString pointerToken(const QString &name)
{
    QString t = name;
    t.replace(QLatin1Char('~'), QStringLiteral("~0"));
    t.replace(QLatin1Char('/'), QStringLiteral("~1"));
    return t;
}

QString typeOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) && std::floor(d) == d ? QStringLiteral("integer") : QStringLiteral("number");
    }
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    default: return QStringLiteral("undefined");
    }
}

bool hasType(const QJsonValue &v, const QString &type)
{
    const QString actual = typeOf(v);
    return actual == type || (type == QLatin1String("number") && actual == QLatin1String("integer"));
}

// A value as a message shows it: compact JSON, cut short.
QString shown(const QJsonValue &v)
{
    QString text;
    if (v.isString())
        text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    else if (v.isArray())
        text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else if (v.isObject())
        text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isNull())
        text = QStringLiteral("null");
    else if (v.isBool())
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = QString::number(v.toDouble(), 'g', 17);
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}

QString typesText(const QJsonValue &type)
{
    if (type.isString())
        return type.toString();
    QStringList names;
    for (const QJsonValue &t : type.toArray())
        names << t.toString();
    return names.join(QStringLiteral(" ili "));
}

bool isWholeNumberAtLeastZero(const QJsonValue &v)
{
    return typeOf(v) == QLatin1String("integer") && v.toDouble() >= 0;
}

} // namespace

QString JsonSchema::placeText(const QString &place)
{
    return place.isEmpty() ? QStringLiteral("(ceo dokument)") : place;
}

bool JsonSchema::load(const QByteArray &schemaText, QString *error)
{
    m_loaded = false;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(schemaText, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError
                ? QStringLiteral("šema nije JSON: %1 (bajt %2)").arg(parse.errorString()).arg(parse.offset)
                : QStringLiteral("šema nije JSON objekat");
        return false;
    }
    m_root = doc.object();
    if (!inspect(m_root, QString(), error, 0))
        return false;
    m_loaded = true;
    return true;
}

std::optional<QJsonValue> JsonSchema::resolve(const QString &ref) const
{
    if (ref == QLatin1String("#"))
        return QJsonValue(m_root);
    if (!ref.startsWith(QLatin1String("#/")))
        return std::nullopt;
    QJsonValue at = m_root;
    for (QString token : ref.mid(2).split(QLatin1Char('/'))) {
        token.replace(QStringLiteral("~1"), QStringLiteral("/"));
        token.replace(QStringLiteral("~0"), QStringLiteral("~"));
        if (at.isObject() && at.toObject().contains(token)) {
            at = at.toObject().value(token);
        } else if (at.isArray()) {
            bool ok = false;
            const int i = token.toInt(&ok);
            if (!ok || i < 0 || i >= at.toArray().size())
                return std::nullopt;
            at = at.toArray().at(i);
        } else {
            return std::nullopt;
        }
    }
    return at;
}

bool JsonSchema::inspect(const QJsonValue &schema, const QString &where, QString *error, int depth) const
{
    QString at = where;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("šema se ne može proveriti (%1): %2").arg(placeText(at), why);
        return false;
    };
    if (depth > kMaxDepth)
        return fail(QStringLiteral("preduboko ugnežđena"));
    if (schema.isBool())
        return true;
    if (!schema.isObject())
        return fail(QStringLiteral("pravilo nije objekat"));
    const QJsonObject o = schema.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString &key = it.key();
        at = where + QLatin1Char('/') + pointerToken(key);
        if (annotationKeywords().contains(key) && key != QLatin1String("$defs"))
            continue;
        if (!annotationKeywords().contains(key) && !checkedKeywords().contains(key))
            return fail(QStringLiteral("nepoznata reč \"%1\"").arg(key));
        const QJsonValue v = it.value();
        if (key == QLatin1String("$defs") || key == QLatin1String("properties")) {
            if (!v.isObject())
                return fail(key + QStringLiteral(" nije objekat"));
            const QJsonObject sub = v.toObject();
            for (auto s = sub.begin(); s != sub.end(); ++s)
                if (!inspect(s.value(), where + QLatin1Char('/') + pointerToken(key) + QLatin1Char('/') + pointerToken(s.key()), error,
                             depth + 1))
                    return false;
        } else if (key == QLatin1String("items") || key == QLatin1String("additionalProperties")) {
            if (!inspect(v, where + QLatin1Char('/') + pointerToken(key), error, depth + 1))
                return false;
        } else if (key == QLatin1String("$ref")) {
            if (!v.isString() || !resolve(v.toString()))
                return fail(QStringLiteral("$ref %1 ne vodi nikuda u ovoj šemi").arg(shown(v)));
        } else if (key == QLatin1String("type")) {
            static const QSet<QString> types = {QStringLiteral("null"),   QStringLiteral("boolean"), QStringLiteral("integer"),
                                                QStringLiteral("number"), QStringLiteral("string"),  QStringLiteral("array"),
                                                QStringLiteral("object")};
            const QJsonArray list = v.isArray() ? v.toArray() : QJsonArray{v};
            for (const QJsonValue &t : list)
                if (!types.contains(t.toString()))
                    return fail(QStringLiteral("nepoznat tip %1").arg(shown(t)));
        } else if (key == QLatin1String("enum") || key == QLatin1String("required")) {
            if (!v.isArray())
                return fail(key + QStringLiteral(" nije niz"));
            if (key == QLatin1String("required"))
                for (const QJsonValue &name : v.toArray())
                    if (!name.isString())
                        return fail(QStringLiteral("required sadrži %1").arg(shown(name)));
        } else if (key == QLatin1String("minimum") || key == QLatin1String("maximum")) {
            if (!v.isDouble())
                return fail(key + QStringLiteral(" nije broj"));
        } else if (key == QLatin1String("pattern")) {
            if (!v.isString() || !QRegularExpression(v.toString()).isValid())
                return fail(QStringLiteral("pattern %1 nije ispravan izraz").arg(shown(v)));
        } else if (key != QLatin1String("const")) {
            // minLength, maxLength, minItems, maxItems
            if (!isWholeNumberAtLeastZero(v))
                return fail(key + QStringLiteral(" nije ceo broj >= 0"));
        }
    }
    return true;
}

QVector<JsonSchema::Violation> JsonSchema::check(const QJsonValue &document) const
{
    QVector<Violation> out;
    if (!m_loaded) {
        out.append({QString(), QStringLiteral("šema nije učitana")});
        return out;
    }
    checkValue(m_root, document, QString(), out, 0);
    return out;
}

void JsonSchema::checkValue(const QJsonValue &schema, const QJsonValue &value, const QString &place,
                            QVector<Violation> &out, int depth) const
{
    const auto say = [&](const QString &at, const QString &message) { out.append({at, message}); };
    if (depth > kMaxDepth) {
        say(place, QStringLiteral("šema ili dokument su preduboko ugnežđeni za proveru"));
        return;
    }
    if (schema.isBool()) {
        if (!schema.toBool())
            say(place, QStringLiteral("vrednost nije dozvoljena"));
        return;
    }
    const QJsonObject s = schema.toObject();

    if (s.contains(QLatin1String("$ref"))) {
        if (const std::optional<QJsonValue> target = resolve(s.value(QLatin1String("$ref")).toString()))
            checkValue(*target, value, place, out, depth + 1);
    }
    if (s.contains(QLatin1String("type"))) {
        const QJsonValue type = s.value(QLatin1String("type"));
        const QJsonArray types = type.isArray() ? type.toArray() : QJsonArray{type};
        bool any = false;
        for (const QJsonValue &t : types)
            any = any || hasType(value, t.toString());
        if (!any) {
            say(place, QStringLiteral("tip je %1, očekuje se %2").arg(typeOf(value), typesText(type)));
            // The other rules of the place would only repeat that it is the wrong thing.
            return;
        }
    }
    if (s.contains(QLatin1String("const")) && value != s.value(QLatin1String("const")))
        say(place, QStringLiteral("vrednost %1 mora biti %2").arg(shown(value), shown(s.value(QLatin1String("const")))));
    if (s.contains(QLatin1String("enum"))) {
        const QJsonArray allowed = s.value(QLatin1String("enum")).toArray();
        if (!allowed.contains(value)) {
            QStringList names;
            for (const QJsonValue &a : allowed)
                names << shown(a);
            say(place, QStringLiteral("vrednost %1 nije dozvoljena (dozvoljeno: %2)").arg(shown(value), names.join(QStringLiteral(", "))));
        }
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (s.contains(QLatin1String("minimum")) && d < s.value(QLatin1String("minimum")).toDouble())
            say(place, QStringLiteral("vrednost %1 je manja od %2").arg(shown(value), shown(s.value(QLatin1String("minimum")))));
        if (s.contains(QLatin1String("maximum")) && d > s.value(QLatin1String("maximum")).toDouble())
            say(place, QStringLiteral("vrednost %1 je veća od %2").arg(shown(value), shown(s.value(QLatin1String("maximum")))));
    }
    if (value.isString()) {
        const QString text = value.toString();
        // Lengths count characters, not UTF-16 units.
        const qsizetype length = text.toUcs4().size();
        if (s.contains(QLatin1String("minLength")) && length < s.value(QLatin1String("minLength")).toDouble())
            say(place, QStringLiteral("tekst je kraći od %1 znakova").arg(s.value(QLatin1String("minLength")).toInt()));
        if (s.contains(QLatin1String("maxLength")) && length > s.value(QLatin1String("maxLength")).toDouble())
            say(place, QStringLiteral("tekst je duži od %1 znakova").arg(s.value(QLatin1String("maxLength")).toInt()));
        if (s.contains(QLatin1String("pattern"))) {
            const QString pattern = s.value(QLatin1String("pattern")).toString();
            if (!QRegularExpression(pattern).match(text).hasMatch())
                say(place, QStringLiteral("tekst %1 ne odgovara obrascu %2").arg(shown(value), pattern));
        }
    }
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        if (s.contains(QLatin1String("minItems")) && a.size() < s.value(QLatin1String("minItems")).toDouble())
            say(place, QStringLiteral("niz ima manje od %1 članova").arg(s.value(QLatin1String("minItems")).toInt()));
        if (s.contains(QLatin1String("maxItems")) && a.size() > s.value(QLatin1String("maxItems")).toDouble())
            say(place, QStringLiteral("niz ima više od %1 članova").arg(s.value(QLatin1String("maxItems")).toInt()));
        if (s.contains(QLatin1String("items")))
            for (qsizetype i = 0; i < a.size(); ++i)
                checkValue(s.value(QLatin1String("items")), a.at(i), place + QLatin1Char('/') + QString::number(i), out,
                           depth + 1);
    }
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (const QJsonValue &name : s.value(QLatin1String("required")).toArray())
            if (!o.contains(name.toString()))
                say(place, QStringLiteral("nedostaje obavezno polje \"%1\"").arg(name.toString()));
        const QJsonObject properties = s.value(QLatin1String("properties")).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString at = place + QLatin1Char('/') + pointerToken(it.key());
            if (properties.contains(it.key())) {
                checkValue(properties.value(it.key()), it.value(), at, out, depth + 1);
            } else if (s.contains(QLatin1String("additionalProperties"))) {
                const QJsonValue extra = s.value(QLatin1String("additionalProperties"));
                if (extra.isBool() && !extra.toBool())
                    say(at, QStringLiteral("polje \"%1\" nije predviđeno").arg(it.key()));
                else
                    checkValue(extra, it.value(), at, out, depth + 1);
            }
        }
    }
}
