/*
 * Converts between a title as written and Qt's mnemonic text: literal doubles each "&", and shown
 * reads ampersands back the way Qt draws them.
 */
#include "TarnelApp/Widgets/Mnemonics.h"

namespace Mnemonics {

QString literal(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}

QString shown(const QString& title)
{
    QString result;
    result.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&')) {
            // A lone "&" at the very end is dropped, as one before a letter is.
            if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) {
                result += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        result += title[i];
    }
    return result;
}

} // namespace Mnemonics
