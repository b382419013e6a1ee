/*
 * LabelMode.h — how the molfile writer writes a label of several atoms:
 *   text     one atom whose symbol spells the whole group ("CH3O\S1-"); the
 *            default, readable by drawing programs but refused by toolkits;
 *   expand   the group's real atoms and bonds, bonded to the skeleton through
 *            the label's attachment atom;
 *   sgroups  the same atoms plus one superatom S-group per label, so that a
 *            drawing program still shows the abbreviation.
 */
#ifndef ZELKA_MOLFILE_LABEL_MODE_H
#define ZELKA_MOLFILE_LABEL_MODE_H

namespace zelka
{
   enum LabelMode
   {
      LM_TEXT,
      LM_EXPAND,
      LM_SGROUPS
   };

   // "text", "expand" or "sgroups"; LogicException "Invalid label mode '%s'
   // (expected text, expand or sgroups)" otherwise, NullPointerException
   // "label mode is null" for null.
   LabelMode parseLabelMode(const char* name);
   const char* labelModeName(LabelMode mode);
}

#endif
