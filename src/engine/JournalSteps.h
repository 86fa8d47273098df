#pragma once

#include "catalog/FirebirdServerControl.h"

#include <QJsonObject>

struct EngineContext;
class ExecutionLog;
class RunJournal;

// Records a step in the run's journal before it is taken. False, with a log row, when the
// journal could not make the record durable: the step must not be taken then, since a
// crash after it would leave nothing to undo it by. True when the run keeps no journal.
bool JournalBefore(const EngineContext &ctx, const char *type, const QJsonObject &fields);
// Records that a step was undone (or finished); a record that fails is only logged, the
// next start then undoes the step a second time, which changes nothing.
void JournalAfter(const EngineContext &ctx, const char *type, const QJsonObject &fields);

// The server control a run works with: every stop is recorded in the journal before it is
// asked for (and not asked for when it cannot be recorded, so that the server runs on),
// every start after it.
class JournalledServerControl : public FirebirdServerControl
{
public:
    JournalledServerControl(FirebirdServerControl *inner, RunJournal *journal, ExecutionLog *log)
        : m_inner(inner), m_journal(journal), m_log(log) {}

    QString FirebirdRootDir() const override { return m_inner->FirebirdRootDir(); }
    QString GuardianExePath() const override { return m_inner->GuardianExePath(); }
    bool GuardianPresent() const override { return m_inner->GuardianPresent(); }
    bool GuardWindowExists() override { return m_inner->GuardWindowExists(); }
    bool ServerWindowExists() override { return m_inner->ServerWindowExists(); }
    bool GuardianServiceRunning() override { return m_inner->GuardianServiceRunning(); }
    bool ServerServiceRunning() override { return m_inner->ServerServiceRunning(); }
    void StopFirebirdServer() override;
    void StartFirebirdServer() override;

private:
    FirebirdServerControl *m_inner;
    RunJournal *m_journal;
    ExecutionLog *m_log;
};
