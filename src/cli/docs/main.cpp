// glyphmesh-cli-docs: writes the manual page and the shell completions of
// glyphmesh-cli from its command table into a folder laid out as share/:
// man/man1/glyphmesh-cli.1, bash-completion/completions/glyphmesh-cli,
// zsh/vendor-completions/_glyphmesh-cli, fish/vendor_completions.d/glyphmesh-cli.fish.
// The build runs it; it is not installed.
#include "base/SafeFile.h"
#include "cli/CommandTable.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyphmesh-cli-docs SHARE-DIR\n");
        return 2;
    }
    const QString share = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char *path;
        QString text;
    } files[] = {
        {"man/man1/glyphmesh-cli.1", gm::cli::manualPage()},
        {"bash-completion/completions/glyphmesh-cli", gm::cli::bashCompletion()},
        {"zsh/vendor-completions/_glyphmesh-cli", gm::cli::zshCompletion()},
        {"fish/vendor_completions.d/glyphmesh-cli.fish", gm::cli::fishCompletion()},
    };
    for (const auto &f : files) {
        const QString path = share + QLatin1Char('/') + QLatin1String(f.path);
        QString error;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())
            || !gm::writeFileAtomically(path, f.text.toUtf8(), &error)) {
            std::fprintf(stderr, "glyphmesh-cli-docs: cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
