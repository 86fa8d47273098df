#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include <optional>

// A JSON Schema (2020-12) checker for the keywords the run report's schema is written
// with: type, enum, const, required, properties, additionalProperties, items, $ref into
// the same document, minimum, maximum, minLength, maxLength, minItems, maxItems, pattern;
// format, titles, descriptions and $defs are annotations. A schema that uses any other
// keyword is refused when it is loaded, so that a report is never passed by a rule this
// checker silently skipped.
class JsonSchema
{
public:
    struct Violation {
        QString place;    // a JSON pointer into the document ("/databases/0/outcome"); "" for the whole
        QString message;
    };

    // False with the reason when the text is no JSON object or the schema cannot be checked
    // here (an unknown keyword, a $ref that leads nowhere).
    bool load(const QByteArray &schemaText, QString *error);
    bool isLoaded() const { return m_loaded; }

    // Every violation of the document (an object's members in the order of their names); empty
    // when it is valid.
    QVector<Violation> check(const QJsonValue &document) const;

    // The place as a reader would look for it: "(ceo dokument)" for the whole.
    static QString placeText(const QString &place);

private:
    bool inspect(const QJsonValue &schema, const QString &where, QString *error, int depth) const;
    std::optional<QJsonValue> resolve(const QString &ref) const;
    void checkValue(const QJsonValue &schema, const QJsonValue &value, const QString &place,
                    QVector<Violation> &out, int depth) const;

    QJsonObject m_root;
    bool m_loaded = false;
};
