#pragma once
// Parsing of the command line of glyphmesh-cli: a command word followed by
// options. Options take a value ("--out FILE" or "--out=FILE"); some may be
// repeated ("--set KEY=VALUE"). Usage errors come back as text, never as exits.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <span>

namespace gm::cli {

struct OptionDef {
    const char *name;   // without the dashes
    bool takesValue;
    bool repeatable;
    bool optionalValue = false; // a value only as "--name=VALUE"; "--name" alone gives ""
};

class Args
{
public:
    // Parses argv[first..] against the option definitions. On failure
    // returns nullopt and sets *error to a one-line usage message.
    static std::optional<Args> parse(const QStringList &argv, int first,
                                     std::span<const OptionDef> defs, QString *error);
    static std::optional<Args> parse(const QStringList &argv, int first,
                                     std::initializer_list<OptionDef> defs, QString *error)
    {
        return parse(argv, first, std::span<const OptionDef>(defs.begin(), defs.size()), error);
    }

    bool has(const char *name) const { return has(QString::fromLatin1(name)); }
    bool has(const QString &name) const { return m_values.count(name) > 0; }
    QString value(const char *name) const { return value(QString::fromLatin1(name)); }
    QString value(const QString &name) const;
    QStringList values(const char *name) const;
    const QStringList &positional() const { return m_positional; }

private:
    std::map<QString, QStringList> m_values;
    QStringList m_positional;
};

} // namespace gm::cli
