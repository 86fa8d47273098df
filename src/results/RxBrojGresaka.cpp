#include "results/RxBrojGresaka.h"

namespace {

QString procText(int count)
{
    return QString::number(count).left(RxBrojGresaka::ProcErrWidth);
}

} // namespace

int RxBrojGresaka::append(const QString &alias, const ErrorCounts &counts)
{
    ErrorCountRecord r;
    r.ALIAS = alias.left(AliasWidth);
    r.FullAlias = alias;
    r.DDL_ERR = counts.Ddl;
    r.TRIG_ERR = counts.Trigger;
    r.PROC_ERR = procText(counts.Procedure);
    r.EXECPROC_ERR = counts.ExecProcedure;
    r.EXECPRG_ERR = counts.ExecProgram;
    m_records.append(r);
    return count() - 1;
}

int RxBrojGresaka::find(const QString &alias) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_records.at(i).FullAlias.compare(alias, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void RxBrojGresaka::setCounts(int index, int trigger, int procedure, int execProcedure)
{
    ErrorCountRecord &r = m_records[index];
    r.TRIG_ERR = trigger;
    r.PROC_ERR = procText(procedure);
    r.EXECPROC_ERR = execProcedure;
}
