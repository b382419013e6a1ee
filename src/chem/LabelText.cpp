/*
 * LabelText.cpp — spelling labels as text and reading the spelling back.
 */
#include "chem/LabelText.h"

#include <cctype>
#include <cstdlib>

#include "io/Output.h"

namespace zelka
{
   namespace
   {
      // Superscript form writes the size even when it is 1, so -1 gives "\S1-" and +2 gives
      // "\S2+"; plain form drops the 1, giving "-" and "2+". A charge of 0 writes nothing.
      void appendCharge(Output& out, int charge, bool superscript)
      {
         if (charge == 0)
            return;
         if (superscript)
            out.printf("\\S%d%c", std::abs(charge), charge > 0 ? '+' : '-');
         else if (std::abs(charge) == 1)
            out.printf("%c", charge > 0 ? '+' : '-');
         else
            out.printf("%d%c", std::abs(charge), charge > 0 ? '+' : '-');
      }

      // The label holds at most two characters, with 0 for an unused place; an empty label gives
      // an empty string.
      std::string atomSymbol(const Atom& a)
      {
         std::string s;
         if (a.label[0])
         {
            s += a.label[0];
            if (a.label[1])
               s += a.label[1];
         }
         return s;
      }

      // Each atom is written as isotope, symbol, count, charge, primes, the order parse relies on.
      // With superscripts, a lone atom without primes gives its bare symbol, so its isotope, count
      // and charge are not in the text.
      std::string spellOut(const Superatom& sa, bool superscripts)
      {
         // A primed variable keeps its number in the text: R1' is no R'.
         if (sa.atoms.size() == 1 && superscripts && sa.atoms[0].primes == 0)
            return atomSymbol(sa.atoms[0]);
         std::string text;
         ArrayOutput out(text);
         for (const Atom& a : sa.atoms)
         {
            if (a.isotope > 0)
               out.printf(superscripts ? "\\S%d" : "%d", a.isotope);
            out.writeString(atomSymbol(a));
            if (a.count > 1)
               out.printf("%d", a.count);
            // For a plain R the charge field holds the group number, so it is written without a
            // sign: 2 gives "R\S2".
            bool rGroup = a.label[0] == 'R' && a.label[1] == 0;
            if (rGroup && a.charge != 0)
               out.printf(superscripts ? "\\S%d" : "%d", a.charge);
            else
               appendCharge(out, a.charge, superscripts);
            out.writeString(std::string(a.primes, '\''));
         }
         return text;
      }
   }

   std::string LabelText::spell(const Superatom& superatom)
   {
      return spellOut(superatom, true);
   }

   std::string LabelText::display(const Superatom& superatom)
   {
      return spellOut(superatom, false);
   }

   // Scans once, with cur as the atom that later counts, charges and primes apply to. An isotope
   // precedes its symbol, so it waits for the next letter: "\S13CH3" gives C with isotope 13, then
   // H with count 3.
   Superatom LabelText::parse(const std::string& text)
   {
      Superatom sa;
      Atom* cur = nullptr;
      int isotope = 0;
      bool present = false;
      bool bad = false;
      for (size_t i = 0; i < text.size() && !bad;)
      {
         char c = text[i];
         if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'S')
         {
            i += 2;
            int n = readNumber(text, i, present);
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            {
               // A charge needs an atom before it; a sign without digits counts as 1, so "\S+"
               // means +1.
               if (cur == nullptr)
                  bad = true;
               else
                  cur->charge = (present ? n : 1) * (text[i] == '+' ? 1 : -1);
               i++;
            }
            else if (cur != nullptr && cur->label[0] == 'R' && cur->label[1] == 0 && cur->charge == 0)
               cur->charge = n;
            else
               isotope = n;
         }
         else if (isalpha((unsigned char)c) || c == '?')
         {
            sa.atoms.push_back(Atom());
            // push_back may move the atoms, so cur must be taken again after each one.
            cur = &sa.atoms.back();
            cur->label[0] = c;
            cur->isotope = isotope;
            isotope = 0;
            i++;
            // Only a capital takes a following lower-case letter: "Cl" is one atom, "cl" two.
            if (isupper((unsigned char)c) && i < text.size() && islower((unsigned char)text[i]))
               cur->label[1] = text[i++];
         }
         else if (c == '(' || c == ')' || c == '=')
         {
            // Kept as one-character atoms so that the text spells them
            // again; ")3" holds the count of the part.
            sa.atoms.push_back(Atom());
            cur = &sa.atoms.back();
            cur->label[0] = c;
            i++;
            // ")n": a repeat counted by a letter.
            if (c == ')' && i < text.size() && islower((unsigned char)text[i]))
               cur->label[1] = text[i++];
         }
         else if (isdigit((unsigned char)c) && cur != nullptr)
            cur->count = readNumber(text, i, present);
         else if (c == '\'' && cur != nullptr && isalpha((unsigned char)cur->label[0]))
         {
            cur->primes++;
            i++;
         }
         else
            bad = true;
      }
      // One unreadable character discards everything read so far; empty text ends here too.
      if (bad || sa.atoms.empty())
      {
         sa.atoms.assign(1, Atom());
         sa.atoms[0].label[0] = '?';
      }
      return sa;
   }

   // Advances i past the digits it takes; present tells a written 0 from no digits. Stopping once
   // n reaches 100000 keeps it at 999999 or less, so it cannot overflow.
   int LabelText::readNumber(const std::string& s, size_t& i, bool& present)
   {
      int n = 0;
      present = false;
      while (i < s.size() && isdigit((unsigned char)s[i]) && n < 100000)
      {
         n = 10 * n + (s[i] - '0');
         i++;
         present = true;
      }
      return n;
   }
}
