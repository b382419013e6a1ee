/*
 * RecognitionSettings.cpp — the store and the table of the five built-in
 * configurations.
 */
#include "api/RecognitionSettings.h"
#include "api/StandardVariants.h"

#include <cstring>

#include "core/Exception.h"

namespace zelka
{
   namespace
   {
      // Rows of CONFIGS fill these fields by position, so the field order here and the column
      // order there must change together; swapping two neighbouring double columns would still
      // compile.
      struct ConfigRow
      {
         int cfgNumber;
         double capHeightErr;
         int binarizationLvl;
         const char* filter;
         double maxSymRatio;
         double minSymRatio;
         int superSegWndSize;
         double suspSegDensity;
         double parLinesEps;
         double addVertexEps;
         double sameLineEps;
         bool debugSession;
      };

      // initConfig picks a row by its index and stores the row's own cfgNumber, so the first
      // column must equal the row's position. The filter names are string literals, which lets a
      // Parameter keep the bare pointer.
      const ConfigRow CONFIGS[RecognitionSettings::CONFIGS_COUNT] = {
         {0, 0.85, 200, "none", 1.14, 0.34, 40, 0.2, 0.34, 5.2, 0.08, false},
         {1, 0.87, 220, "blur", 1.14, 0.34, 40, 0.3, 0.34, 5.2, 0.11, false},
         {2, 0.78, 200, "sharp", 1.14, 0.34, 40, 0.3, 0.4, 5.8, 0.13, false},
         {3, 0.85, 150, "none", 1.14, 0.34, 40, 0.25, 0.44, 5.2, 0.1, false},
         {4, 0.82, 150, "blur", 1.14, 0.34, 40, 0.3, 0.34, 5.2, 0.1, false},
      };

      // The other slots keep their defaults, so reading an int key through doubleValue gives 0.0
      // and no error.
      RecognitionSettings::Parameter intParam(int v)
      {
         RecognitionSettings::Parameter p;
         p.intValue = v;
         return p;
      }

      RecognitionSettings::Parameter doubleParam(double v)
      {
         RecognitionSettings::Parameter p;
         p.doubleValue = v;
         return p;
      }
   }

   RecognitionSettings::RecognitionSettings()
   {
      // Stores every key that recognitionParams fetches with get, which throws on a missing one.
      // Profile is not a configuration key and needs its own line.
      initConfig(0);
      setString("Profile", profileName(_profile));
   }

   RecognitionSettings::~RecognitionSettings()
   {
   }

   // Unlike the map's own operator, this never inserts: a mistyped key throws. The reference stays
   // attached to the key, and a later set shows through it.
   RecognitionSettings::Parameter& RecognitionSettings::operator[](const std::string& key)
   {
      auto it = _params.find(key);
      if (it == _params.end())
         throw InvalidNameException("Name %s\n", key.c_str());
      return it->second;
   }

   // The copy is shallow: its stringValue still points at text held elsewhere, and for a setString
   // key that text lasts only until the key is set again.
   RecognitionSettings::Parameter RecognitionSettings::get(const std::string& key) const
   {
      auto it = _params.find(key);
      if (it == _params.end())
         throw InvalidNameException("Name %s\n", key.c_str());
      return it->second;
   }

   void RecognitionSettings::_replace(const std::string& key, const Parameter& p)
   {
      _params[key] = p;
   }

   template <> void RecognitionSettings::set<int>(const std::string& key, int value)
   {
      _replace(key, intParam(value));
   }

   template <> void RecognitionSettings::set<double>(const std::string& key, double value)
   {
      _replace(key, doubleParam(value));
   }

   void RecognitionSettings::setBool(const std::string& key, bool value)
   {
      Parameter p;
      p.boolValue = value;
      _replace(key, p);
   }

   void RecognitionSettings::setString(const std::string& key, const char* value)
   {
      // The Parameter points into this map's string. Map nodes do not move when other keys are
      // added, so the pointer holds until the same key is set again, and _replace must then store
      // the fresh c_str().
      std::string& copy = _ownedStrings[key];
      copy = value ? value : "";
      Parameter p;
      p.stringValue = copy.c_str();
      _replace(key, p);
   }

   void RecognitionSettings::initConfig(int number)
   {
      // The cast folds both bounds into one test: -1 becomes a huge unsigned number and fails like
      // 5 does. It runs before the first _replace, so a bad number changes nothing.
      if ((unsigned)number >= (unsigned)CONFIGS_COUNT)
         throw LogicException("Invalid config number");
      const ConfigRow& c = CONFIGS[number];
      _replace("CfgNumber", intParam(c.cfgNumber));
      _replace("CapHeightErr", doubleParam(c.capHeightErr));
      _replace("BinarizationLvl", intParam(c.binarizationLvl));
      Parameter filter;
      filter.stringValue = c.filter;
      _replace("Filter", filter);
      _replace("MaxSymRatio", doubleParam(c.maxSymRatio));
      _replace("MinSymRatio", doubleParam(c.minSymRatio));
      _replace("SuperSegWndSize", intParam(c.superSegWndSize));
      _replace("SuspSegDensity", doubleParam(c.suspSegDensity));
      _replace("ParLinesEps", doubleParam(c.parLinesEps));
      _replace("AddVertexEps", doubleParam(c.addVertexEps));
      _replace("SameLineEps", doubleParam(c.sameLineEps));
      Parameter debug;
      debug.boolValue = c.debugSession;
      _replace("DebugSession", debug);
      // The row's level and filter now stand, so they no longer count as the caller's. Profile and
      // LabelMode are left alone.
      _levelGiven = false;
      _filterGiven = false;
   }

   void RecognitionSettings::setBinarizationLevel(int level)
   {
      // recognitionParams reads only BinarizationLvl; initConfig resets that key but not
      // BinarizationLevel. After level 180 and then config 1, they hold 220 and 180.
      set<int>("BinarizationLevel", level);
      set<int>("BinarizationLvl", level);
      _levelGiven = true;
   }

   void RecognitionSettings::setFilter(const char* name)
   {
      // setString would turn a null into an empty name, so null has to be refused before it.
      if (name == nullptr)
         throw NullPointerException("filter name is null");
      setString("Filter", name);
      _filterGiven = true;
   }

   const char* RecognitionSettings::profileName(Profile profile)
   {
      return profile == Profile::Classic ? "classic" : "standard";
   }

   const char* RecognitionSettings::labelMode() const
   {
      // A missing key is the normal case until a mode is set, hence find and not the throwing get.
      // Without one, the answer follows the current profile, even when that changes later.
      const auto it = _params.find("LabelMode");
      if (it != _params.end() && it->second.stringValue)
         return it->second.stringValue;
      return _profile == Profile::Classic ? "text" : "sgroups";
   }

   void RecognitionSettings::setProfile(const char* name)
   {
      // The match is exact and case-sensitive. Any other name throws before _profile or the stored
      // key is touched.
      if (name != nullptr && strcmp(name, "classic") == 0)
         _profile = Profile::Classic;
      else if (name != nullptr && strcmp(name, "standard") == 0)
         _profile = Profile::Standard;
      else
         throw LogicException("Unknown profile '%s' (expected classic or standard)", name ? name : "(null)");
      // Keeps the readable key in step with _profile, which is the value the methods here decide
      // by.
      setString("Profile", profileName(_profile));
   }

   // Gathers the current store into one parameter object for a recognition run; the level and
   // filter travel with flags telling whether the caller chose them.
   RecognitionParams RecognitionSettings::recognitionParams() const
   {
      RecognitionParams p;
      p.profile = _profile;
      p.binarizationLevelGiven = _levelGiven;
      p.filterGiven = _filterGiven;
      p.configNumber = get("CfgNumber").intValue;
      const char* filter = get("Filter").stringValue;
      p.filter = filter ? filter : "";
      p.binarizationLevel = get("BinarizationLvl").intValue;
      p.superSegWndSize = get("SuperSegWndSize").intValue;
      p.capHeightErr = get("CapHeightErr").doubleValue;
      p.maxSymRatio = get("MaxSymRatio").doubleValue;
      p.minSymRatio = get("MinSymRatio").doubleValue;
      p.suspSegDensity = get("SuspSegDensity").doubleValue;
      p.parLinesEps = get("ParLinesEps").doubleValue;
      p.addVertexEps = get("AddVertexEps").doubleValue;
      p.sameLineEps = get("SameLineEps").doubleValue;
      if (_profile == Profile::Standard)
      {
         // The list ends at a null pointer, so that terminator must stay last. In the classic
         // profile these four fields keep the defaults of RecognitionParams.
         for (const char* const* v = STANDARD_VARIANTS; *v != nullptr; v++)
            p.variants.push_back(*v);
         p.confidentEnough = STANDARD_CONFIDENT_ENOUGH;
         p.agreementBonus = STANDARD_AGREEMENT_BONUS;
         p.maxAgreeing = STANDARD_MAX_AGREEING;
      }
      return p;
   }

   void RecognitionSettings::publish(const Measurements& measured)
   {
      // Only a drawing with both sides zero counts as unmeasured; the values of an earlier
      // recognition then stay in the store.
      if (measured.drawingWidth == 0 && measured.drawingHeight == 0)
         return;
      _replace("CapitalHeight", intParam(measured.symbols > 0 ? measured.capitalHeight
                                                                : measured.separatorCapitalHeight));
      // With no bond length measured, AvgBondLength keeps its earlier value or stays absent, so a
      // reader should check has first.
      if (measured.bondLength != 0)
         _replace("AvgBondLength", doubleParam(measured.bondLength));
   }
}
