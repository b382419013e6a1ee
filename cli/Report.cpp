/*
 * Builds a picture's report line by hand, without a JSON library: names, errors, variants and
 * SMILES pass through jsonString, numbers through snprintf, and a text that has no value for this
 * row is written as null.
 */
#include "Report.h"

namespace zelka_cli
{
   std::string jsonString(const std::string& text)
   {
      std::string out = "\"";
      // Taken as unsigned so that a UTF-8 byte such as 0xC3 is 195 and is copied unchanged in the
      // last branch; as a negative char it would fall below 0x20 and be escaped.
      for (unsigned char c : text)
      {
         switch (c)
         {
         case '"': out += "\\\""; break;
         case '\\': out += "\\\\"; break;
         case '\n': out += "\\n"; break;
         case '\r': out += "\\r"; break;
         case '\t': out += "\\t"; break;
         default:
            if (c < 0x20)
            {
               char buf[8];
               snprintf(buf, sizeof buf, "\\u%04x", c);
               out += buf;
            }
            else
               out += (char)c;
         }
      }
      return out + "\"";
   }

   std::string reportLine(const ReportRow& row)
   {
      char numbers[160];
      // A failed row reports 0.0000 whatever confidence it still holds.
      snprintf(numbers, sizeof numbers, "\"confidence\": %.4f, ", row.ok ? row.confidence : 0.0);
      std::string line = "{\"name\": " + jsonString(row.name) + ", \"status\": \"" + (row.ok ? "ok" : "failed") +
                         "\", \"error\": " + (row.ok ? std::string("null") : jsonString(row.error)) + ", " +
                         numbers + "\"variant\": " + (row.ok ? jsonString(row.variant) : std::string("null"));
      if (row.withSmiles)
         line += std::string(", \"smiles\": ") + (row.ok ? jsonString(row.smiles) : std::string("null"));
      if (row.withStructures)
      {
         line += ", \"structures\": [";
         for (std::size_t i = 0; i < row.structures.size(); i++)
         {
            const StructureEntry& e = row.structures[i];
            char text[200];
            // The comma goes before each entry but the first, so none trails.
            snprintf(text, sizeof text, "%s{\"page\": %d, \"box\": [%d, %d, %d, %d], \"confidence\": %.4f, ",
                     i ? ", " : "", e.page, e.x, e.y, e.width, e.height, e.confidence);
            line += text;
            line += std::string("\"smiles\": ") + (e.hasSmiles ? jsonString(e.smiles) : std::string("null")) + "}";
         }
         line += "]";
      }
      snprintf(numbers, sizeof numbers, ", \"wall_s\": %.6f, \"cpu_s\": %.6f}\n", row.wall, row.cpu);
      return line + numbers;
   }
}
