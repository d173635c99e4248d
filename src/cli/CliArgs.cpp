/*
 * Turns the words of a command line into option values and positional arguments, guided by
 * definitions the caller passes in. Parsing stops at the first error and returns no partial
 * result. Each option that was given has a non-empty list in m_values, and has(), value() and
 * values() rely on that.
 */
#include "cli/CliArgs.h"

namespace gm::cli {

std::optional<Args> Args::parse(const QStringList &argv, int first,
                                std::span<const OptionDef> defs, QString *error)
{
    Args args;
    for (int i = first; i < argv.size(); ++i) {
        const QString &a = argv.at(i);
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            args.m_positional << a;
            continue;
        }
        QString name = a.mid(2);
        QString inlineValue;
        bool hasInline = false;
        // Only the first '=' splits, so "--set=Val057=3" gives the name set and the value
        // "Val057=3".
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
            hasInline = true;
        }
        const OptionDef *option = nullptr;
        for (const OptionDef &s : defs)
            if (name == QLatin1String(s.name))
                option = &s;
        if (!option) {
            *error = QStringLiteral("unknown option --%1").arg(name);
            return std::nullopt;
        }
        QString value;
        if (option->optionalValue) {
            // The next word is not consumed: in "--ansi 256" the 256 becomes a positional
            // argument.
            value = inlineValue;
        } else if (option->takesValue) {
            if (hasInline) {
                value = inlineValue;
            } else if (i + 1 < argv.size()) {
                // The next word is taken whatever it looks like, even when it starts with dashes.
                value = argv.at(++i);
            } else {
                *error = QStringLiteral("option --%1 needs a value").arg(name);
                return std::nullopt;
            }
        } else if (hasInline) {
            *error = QStringLiteral("option --%1 takes no value").arg(name);
            return std::nullopt;
        }
        QStringList &slot = args.m_values[name];
        if (!slot.isEmpty() && !option->repeatable) {
            *error = QStringLiteral("option --%1 given twice").arg(name);
            return std::nullopt;
        }
        // A flag stores an empty string, which makes has() true and lets a second use be noticed.
        slot << value;
    }
    return args;
}

QString Args::value(const QString &name) const
{
    const auto it = m_values.find(name);
    return it == m_values.end() || it->second.isEmpty() ? QString() : it->second.last();
}

QStringList Args::values(const char *name) const
{
    const auto it = m_values.find(QString::fromLatin1(name));
    return it == m_values.end() ? QStringList() : it->second;
}

} // namespace gm::cli
