/*
 * RecognitionSettings.h — the per-session store of named recognition values.
 *
 * Every tunable number lives here under a case-sensitive key; stages read
 * them when they run and some publish measured values for later stages
 * ("CapitalHeight", "AvgBondLength", ...).  A Parameter has no type tag: each
 * key is used through one slot only.
 *
 * Configuration keys (initConfig resets them; the store starts with 0):
 *   CfgNumber int, CapHeightErr double, BinarizationLvl int, Filter string,
 *   MaxSymRatio double, MinSymRatio double, SuperSegWndSize int,
 *   SuspSegDensity double, ParLinesEps double, AddVertexEps double,
 *   SameLineEps double, DebugSession bool.
 * Besides them: Profile string ("standard" from the start, or "classic"),
 * LabelMode string (set by the C interface; labelMode() gives the
 * profile's default while it is unset), and what a recognition
 * publishes (CapitalHeight, AvgBondLength).
 */
#ifndef ZELKA_API_RECOGNITION_SETTINGS_H
#define ZELKA_API_RECOGNITION_SETTINGS_H

#include <map>
#include <string>

#include "recognition/Recognition.h"

namespace zelka
{
   class RecognitionSettings
   {
   public:
      struct Parameter
      {
         int intValue = 0;
         double doubleValue = 0.0;
         // Not owned: a string constant, or a copy kept by this store
         // (setString).
         const char* stringValue = nullptr;
         bool boolValue = false;
      };

      static const int CONFIGS_COUNT = 5;

      RecognitionSettings();
      ~RecognitionSettings();

      RecognitionSettings(const RecognitionSettings&) = delete;
      RecognitionSettings& operator=(const RecognitionSettings&) = delete;

      // InvalidNameException "Name %s\n" when the key is missing.
      Parameter& operator[](const std::string& key);
      Parameter get(const std::string& key) const;
      bool has(const std::string& key) const { return _params.count(key) != 0; }

      // Replace-or-insert: the whole Parameter is replaced by one holding
      // only the given slot.
      template <typename T> void set(const std::string& key, T value);
      void setBool(const std::string& key, bool value);
      // Keeps its own copy of the text, so the caller's string may go away.
      void setString(const std::string& key, const char* value);

      // LogicException "Invalid config number" outside 0..4; the store is
      // then unchanged.
      void initConfig(int number);

      // The caller's own binarization level and filter: they win over what
      // a profile would choose, until the next initConfig, whose stored
      // level and filter then hold (as they always have).
      void setBinarizationLevel(int level);
      void setFilter(const char* name);

      // "classic" or "standard"; LogicException "Unknown profile ..." for
      // anything else (null included), leaving the profile as it was.
      void setProfile(const char* name);
      Profile getProfile() const { return _profile; }
      static const char* profileName(Profile profile);
      // The molfile's label mode: the one set ("LabelMode"), else the
      // profile's: "sgroups" in the standard profile (molfiles every
      // toolkit reads, the label text kept in superatom S-groups), "text"
      // in the classic one.
      const char* labelMode() const;

      // The recognition's parameters from the configuration keys and the
      // profile.
      RecognitionParams recognitionParams() const;
      // What earlier versions left in the store after a recognition, for
      // callers that read it: "CapitalHeight" (the label reader's, or the
      // separator's when there were no symbols) and "AvgBondLength" (when
      // a bond length was measured).
      void publish(const Measurements& measured);

   private:
      void _replace(const std::string& key, const Parameter& p);

      std::map<std::string, Parameter> _params;
      std::map<std::string, std::string> _ownedStrings;
      Profile _profile = Profile::Standard;
      bool _levelGiven = false;
      bool _filterGiven = false;
   };

   template <> void RecognitionSettings::set<int>(const std::string& key, int value);
   template <> void RecognitionSettings::set<double>(const std::string& key, double value);
}

#endif
