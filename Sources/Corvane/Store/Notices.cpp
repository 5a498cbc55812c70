/*
 * Builds the list of acknowledgements once and pairs each bundled licence file with a short
 * built-in sentence that stands in when the file can't be used. licenseText does the reading and
 * checking; credits calls it while its static list is first built, so later calls touch no file.
 * The last entry has no file and carries its text directly.
 */
#include "Corvane/Store/Notices.h"

#include <QFile>
#include <QStringDecoder>

namespace corvane {

// Every failure ends in the fallback, so the caller gets a text to show without checking for an
// error. The size test lets exactly 1,048,576 bytes through and turns away anything above before
// it is read into memory.
QString Notices::licenseText(const QString& path, const QString& fallback) {
    QFile f(path);
    // The bundled licences are a few kilobytes; a larger file is not one of them.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20)) return fallback;
    const QByteArray bytes = f.readAll();
    QStringDecoder decode(QStringDecoder::Utf8);
    // Converting to QString is what runs the decoder, so hasError below has an answer only after
    // this line.
    QString text = decode(bytes);
    // A failed read gives empty bytes and so falls back here too, as does a file of nothing but
    // whitespace. Trimming serves the test alone: the returned text keeps its own spacing.
    if (decode.hasError() || text.trimmed().isEmpty()) return fallback;
    return text;
}

const std::vector<Notices::Credit>& Notices::credits() {
    // A function-local static is initialised once, even with concurrent first callers, and the
    // returned reference stays valid between calls.
    static const std::vector<Credit> list = [] {
        auto ofl = [](const char* authors) {
            return QStringLiteral("Copyright %1. Licensed under the SIL Open Font License, Version 1.1: "
                                  "https://openfontlicense.org")
                .arg(QString::fromUtf8(authors));
        };
        // The order matters for the last entry: its text speaks of the logo sets "above", so both
        // icon sets have to stay before it.
        return std::vector<Credit>{
            {QStringLiteral("Inter"), QStringLiteral("Interface text · https://github.com/rsms/inter"),
             licenseText(QStringLiteral(":/licenses/Inter.txt"), ofl("2016 The Inter Project Authors"))},
            {QStringLiteral("JetBrains Mono"),
             QStringLiteral("Code, paths and figures · https://github.com/JetBrains/JetBrainsMono"),
             licenseText(QStringLiteral(":/licenses/JetBrainsMono.txt"), ofl("2020 The JetBrains Mono Project Authors"))},
            {QStringLiteral("Martian Mono"), QStringLiteral("The intro's byline · https://github.com/evilmartians/mono"),
             licenseText(QStringLiteral(":/licenses/MartianMono.txt"), ofl("2020 The Martian Mono Project Authors"))},
            {QStringLiteral("Lucide"), QStringLiteral("Interface symbols · https://github.com/lucide-icons/lucide"),
             licenseText(QStringLiteral(":/licenses/Lucide.txt"),
                         QStringLiteral("ISC License. Copyright (c) Lucide Icons and Contributors."))},
            {QStringLiteral("Simple Icons"),
             QStringLiteral("Agent logos · https://github.com/simple-icons/simple-icons"),
             licenseText(QStringLiteral(":/licenses/SimpleIcons.md"),
                         QStringLiteral("CC0 1.0 Universal: https://creativecommons.org/publicdomain/zero/1.0"))},
            {QStringLiteral("LobeHub Icons"), QStringLiteral("More agent logos · https://github.com/lobehub/lobe-icons"),
             licenseText(QStringLiteral(":/licenses/LobeIcons.txt"),
                         QStringLiteral("MIT License. Copyright (c) 2023 LobeHub."))},
            {QStringLiteral("LiteLLM model price table"),
             QStringLiteral("Bundled token prices · https://github.com/BerriAI/litellm"),
             licenseText(QStringLiteral(":/licenses/ModelPrices.txt"),
                         QStringLiteral("MIT License. Copyright (c) the authors of the public model-price table."))},
            {QStringLiteral("Other agent marks"),
             QStringLiteral("Drawn from each agent's name and colour"),
             QStringLiteral("An agent whose logo is in neither logo set above is shown by a tile in its colour with "
                            "its monogram, drawn by Tovarin. Each agent's name and logo remains the property of its "
                            "owner and is used only to identify that owner's agent.")},
        };
    }();
    return list;
}

}  // namespace corvane
