/*
 * Builds the consent texts by inserting an agent's name, vendor and login path into fixed English
 * sentences. The agent's descriptor supplies the first two and its traits the path. Nothing is
 * stored or read from disk, so the same agent gives the same text.
 */
#include "Corvane/Store/LimitsConsentText.h"

#include "Ludrel/Model/AgentTraits.h"

namespace corvane::LimitsConsentText {

namespace {

QString nameOf(ludrel::AgentID agent) { return QString::fromStdString(ludrel::defaultDescriptor(agent).name); }
QString vendorOf(ludrel::AgentID agent) { return QString::fromStdString(ludrel::defaultDescriptor(agent).vendor); }

}  // namespace

QString loginPath(ludrel::AgentID agent) {
    const ludrel::AgentTraits& traits = ludrel::agentTraits(agent);
    const QString file = QString::fromStdString(traits.consentLoginFile);
    // An agent without a folder gets its file name alone. Otherwise the base is chosen by the
    // folder's kind: folder "tool" with file "login.json" reads "~/.local/share/tool/login.json"
    // under the data home, else "~/tool/login.json". The prefix is display text; no environment
    // variable is consulted.
    if (!traits.folder) return file;
    const QString base = traits.folder->base == ludrel::AgentFolder::Base::dataHome ? QStringLiteral("~/.local/share/")
                                                                                  : QStringLiteral("~/");
    return base + QString::fromStdString(traits.folder->folder) + QStringLiteral("/") + file;
}

QString switchLabel(ludrel::AgentID agent) { return QStringLiteral("Read ") + nameOf(agent) + QStringLiteral("'s login"); }

QString settingsCaption(ludrel::AgentID agent) {
    return nameOf(agent) + QStringLiteral(" keeps its login in ") + loginPath(agent) +
           QStringLiteral(" or in the desktop's Secret Service. Tovarin reads it only to call ") + vendorOf(agent) +
           QStringLiteral("'s usage endpoint, once for each account.");
}

QString dashboardTitle(ludrel::AgentID agent) { return QStringLiteral("See ") + nameOf(agent) + QStringLiteral("'s limits here"); }

QString dashboardLine(ludrel::AgentID agent) {
    return QStringLiteral("Tovarin reads ") + nameOf(agent) +
           QStringLiteral("'s login (its credentials file or the Secret Service) only with your leave.");
}

QString offerTitle(ludrel::AgentID agent) {
    return QStringLiteral("See your 5-hour & weekly limits, live from ") + vendorOf(agent) + QStringLiteral(".");
}

}  // namespace corvane::LimitsConsentText
