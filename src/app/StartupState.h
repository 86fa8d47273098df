#pragma once

#include "app/SettingsStore.h"

#include <QDate>
#include <QDir>
#include <QString>

// What start-up decides before the main window shows: the mode, the three path fields,
// the options and the start date.
struct StartupState {
    bool AutoMode = false;
    QString SwitchText;
    // The path fields (ExtProcTrigPath, ConfigScriptPath, FirmaScriptPath), the options and
    // the editor settings; Settings.DefaultDate equals StartDate.
    AppSettings Settings;
    QDate StartDate;
    QDate DefaultStartDate;
    // AutoMode only: the message of the log row (source "Info", level information) that
    // records the switches; empty otherwise.
    QString ParamsLogMessage;
    // Why the settings file could not be read although it exists (a folder, FIFO or device,
    // too large); the defaults apply then. Empty when it was read or is missing.
    QString SettingsProblem;
    // AutoMode only: the safety options taken from [Automatski], and a line for each value
    // there that could not be read (its unattended default applies).
    QStringList UnattendedOptionsSet;
    QStringList UnattendedOptionProblems;
};

// Unattended, the options are the fixed unattended ones but for the safety options set in
// [Automatski], only DefaultDate and MaxVremeNaredbe are read from [Settings], and the script paths lie in "Izmene na bazi" under the external folder
// given with "D" (its placeholder when "D" is missing). Interactively everything comes
// from the settings file and "D" has no effect.
StartupState ComputeStartupState(const QString &switchText, const SettingsStore &store);

// folder + separator (unless it ends with one) + "Izmene na bazi" + separator + fileName.
QString UnattendedScriptPath(const QString &folder, const QString &fileName,
                             QChar separator = QDir::separator());

QString UnattendedConfigScriptName();   // "UputstvoConfig_DEZ.txt"
QString UnattendedFirmaScriptName();    // "UputstvoBaza_DEZ.txt"
