/*
 * LabelMode.cpp — the label modes' names.
 */
#include "molfile/LabelMode.h"

#include <cstring>
#include <initializer_list>

#include "core/Exception.h"

namespace zelka
{
   LabelMode parseLabelMode(const char* name)
   {
      // Checked first because strcmp must not be given a null pointer.
      if (name == nullptr)
         throw NullPointerException("label mode is null");
      // Spellings come from labelModeName, so both directions agree. A mode left out of this list
      // would be refused by name. The comparison is case-sensitive.
      for (LabelMode m : {LM_TEXT, LM_EXPAND, LM_SGROUPS})
         if (strcmp(name, labelModeName(m)) == 0)
            return m;
      throw LogicException("Invalid label mode '%s' (expected text, expand or sgroups)", name);
   }

   const char* labelModeName(LabelMode mode)
   {
      switch (mode)
      {
      case LM_EXPAND:
         return "expand";
      case LM_SGROUPS:
         return "sgroups";
      // Covers LM_TEXT.
      default:
         return "text";
      }
   }
}
