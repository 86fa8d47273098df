#pragma once

#include "script/CommandStruct.h"

#include <QDate>
#include <QStringList>

// State of the " Prikaži " check boxes: which block kinds a fill takes, and from which
// date. The boxes keep their state for the whole run of the program; the update run
// fills through the same filter, so it also limits what is executed.
class ScriptViewFilter
{
public:
    bool Sve = true;
    bool Ddl = true;
    bool Trigeri = true;
    bool Procedure = true;
    bool ExecProcedure = true;
    bool ExecProgram = true;
    bool Poruke = true;
    bool OdDatuma = true;
    QDate Datum = QDate(2005, 12, 15);

    // Checking "Sve" checks every other box, "Od datuma:" included; unchecking it
    // changes nothing else.
    void setSve(bool checked);
    // A kind's own box; unchecking any kind box unchecks "Sve".
    void setKindChecked(BlockKind kind, bool checked);
    bool kindChecked(BlockKind kind) const;
    void setOdDatuma(bool checked) { OdDatuma = checked; }
    // The date picker is usable only while "Od datuma:" is checked.
    bool datePickerEnabled() const { return OdDatuma; }

    // A kind is filled when "Sve" or its own box is checked.
    bool fills(BlockKind kind) const { return Sve || kindChecked(kind); }

    // An update run executes what the view holds: the captions of the executable kinds
    // this filter leaves out, in the boxes' order.
    QStringList leftOutKinds() const;
    // A run through this filter leaves statements out, or executes versions a database
    // already has (every date, "Od datuma:" not ticked).
    bool narrowsRun() const { return !OdDatuma || !leftOutKinds().isEmpty(); }

    bool operator==(const ScriptViewFilter &o) const;
    bool operator!=(const ScriptViewFilter &o) const { return !(*this == o); }
};
