#!/bin/sh
# The zelka command as a user meets it: outputs, exit codes, error lines.
# usage: cli_test.sh ZELKA_BINARY FIXTURE_DIR WORK_DIR
zelka=$1; fixtures=$2; work=$3
fail=0
check() { # description, then the condition as a command
  desc=$1; shift
  if "$@"; then :; else echo "FAILED: $desc"; fail=1; fi
}
rm -rf "$work" && mkdir -p "$work"

"$zelka" "$fixtures/benzene.png" > "$work/out.mol" 2> "$work/err"
check "single image exits 0" [ $? -eq 0 ]
check "molfile on stdout ends with M  END" sh -c "tail -n 1 '$work/out.mol' | grep -qx 'M  END'"
check "V3000 counts line" grep -q 'M  V30 COUNTS 6 6 0 0 0' "$work/out.mol"
check "nothing on stderr without --log" [ ! -s "$work/err" ]

"$zelka" -o "$work/o.mol" "$fixtures/propene.png"
check "-o writes the file" grep -q 'M  END' "$work/o.mol"

"$zelka" --log "$fixtures/propene.png" > /dev/null 2> "$work/log"
check "--log goes to stderr" grep -q 'Recognition finished' "$work/log"

"$zelka" --bogus x.png > /dev/null 2> "$work/err"; rc=$?
check "unknown option exits 2" [ $rc -eq 2 ]
check "unknown option has a usage hint" grep -q "Try 'zelka --help'" "$work/err"
"$zelka" --labels sgroups "$fixtures/benzene.png" > "$work/sg.mol" 2> "$work/err"
check "--labels sgroups exits 0" [ $? -eq 0 ]
check "--labels sgroups writes a molfile" grep -q 'M  V30 COUNTS 6 6 0 0 0' "$work/sg.mol"

# Anisole drawn with a MeO label: the user's Me (an ethyl here) wins.
printf '# mine\nMe  CC\n' > "$work/mine.txt"
printf 'Me CC\nXy\n' > "$work/bad.txt"
anisole="$fixtures/../python/methoxybenzene.png"
"$zelka" --labels expand "$anisole" > "$work/builtin.mol" 2> "$work/err"
check "built-in Me is a methyl" grep -q 'M  V30 COUNTS 8 8 0 0 0' "$work/builtin.mol"
"$zelka" --labels expand --abbreviations "$work/mine.txt" "$anisole" > "$work/mine.mol" 2> "$work/err"
check "--abbreviations exits 0" [ $? -eq 0 ]
check "--abbreviations overrides Me" grep -q 'M  V30 COUNTS 9 9 0 0 0' "$work/mine.mol"
"$zelka" --abbreviations "$work/bad.txt" "$anisole" > /dev/null 2> "$work/err"; rc=$?
check "a bad abbreviations file exits 1" [ $rc -eq 1 ]
check "a bad abbreviations file names its line" grep -q "Abbreviations line 2: expected NAME SMILES" "$work/err"
"$zelka" --abbreviations > /dev/null 2>&1; rc=$?
check "--abbreviations without a file exits 2" [ $rc -eq 2 ]

"$zelka" "$fixtures/benzene.png" > "$work/standard.mol" 2>&1
"$zelka" --profile classic "$fixtures/benzene.png" > "$work/classic.mol" 2> "$work/err"
check "--profile classic exits 0" [ $? -eq 0 ]
check "--profile classic reads the same structure" [ "$(grep 'COUNTS' "$work/standard.mol")" = "$(grep 'COUNTS' "$work/classic.mol")" ]
"$zelka" --profile standard "$fixtures/benzene.png" > "$work/standard2.mol" 2> "$work/err"
# Line 2 carries the minute of saving; the two runs may straddle one.
check "--profile standard is the default" [ "$(sed 2d "$work/standard.mol")" = "$(sed 2d "$work/standard2.mol")" ]
"$zelka" --profile newest a.png > /dev/null 2> "$work/err"
check "unknown profile names the choices" grep -q "invalid profile 'newest' (expected standard or classic)" "$work/err"

for args in "--profile newest a.png" "--labels fancy a.png" "--config 7 a.png" "--filter fuzzy a.png" "--binarization 300 a.png" "-j 0 -O $work/x a.png" "" "a.png b.png" "-o"; do
  # shellcheck disable=SC2086
  "$zelka" $args > /dev/null 2>&1; rc=$?
  check "bad arguments '$args' exit 2" [ $rc -eq 2 ]
done

# What was read, drawn over the picture.
"$zelka" --overlay "$work/o.svg" "$fixtures/benzene.png" > "$work/o.mol" 2> "$work/err"
check "--overlay svg exits 0" [ $? -eq 0 ]
check "--overlay still writes the molfile" grep -q 'M  V30 COUNTS 6 6 0 0 0' "$work/o.mol"
check "svg overlay embeds the picture" grep -q 'xlink:href="data:image/png;base64,iVBOR' "$work/o.svg"
check "svg overlay has a dot per atom" [ "$(grep -o 'class="atom"' "$work/o.svg" | wc -l)" -eq 6 ]
"$zelka" --overlay "$work/o.PNG" "$fixtures/benzene.png" > /dev/null 2> "$work/err"
check "--overlay png exits 0" [ $? -eq 0 ]
# Signature, then IHDR: width and height as the picture's, 8 bits, RGB.
check "png overlay is RGB at the picture's size" \
  [ "$(od -An -tx1 -j16 -N10 "$work/o.PNG" | tr -d ' \n')" = "$(od -An -tx1 -j16 -N8 "$fixtures/benzene.png" | tr -d ' \n')0802" ]
"$zelka" --overlay "$work/missing.svg" "$work/missing.png" > /dev/null 2>&1
check "no overlay of a picture that failed" [ ! -e "$work/missing.svg" ]
"$zelka" -O "$work/b2" --html "$work/no/such/dir/r.html" "$fixtures/benzene.png" > /dev/null 2> "$work/err"; rc=$?
check "a review page that cannot be written exits 1" [ $rc -eq 1 ]
check "a review page that cannot be written says why" grep -q "no/such/dir" "$work/err"
for args in "--overlay $work/o.gif a.png" "--overlay $work/o.svg -O $work/x a.png" "--html $work/r.html a.png"; do
  # shellcheck disable=SC2086
  "$zelka" $args > /dev/null 2>&1; rc=$?
  check "bad arguments '$args' exit 2" [ $rc -eq 2 ]
done

"$zelka" "$work/missing.png" > /dev/null 2> "$work/err"; rc=$?
check "missing image exits 1" [ $rc -eq 1 ]
check "missing image names the file" grep -q "can't open file" "$work/err"
check "missing image error is one line" [ "$(wc -l < "$work/err")" -eq 1 ]

echo "not a picture" > "$work/text.png"
"$zelka" -O "$work/batch" -j 3 --timings "$work/t.csv" "$fixtures"/*.png "$work/text.png" > /dev/null 2> "$work/err"; rc=$?
check "batch with a failure exits 1" [ $rc -eq 1 ]
check "batch writes one molfile per good image" [ "$(ls "$work/batch" | wc -l)" -eq "$(ls "$fixtures"/*.png | wc -l)" ]
check "batch names the failed image" grep -q "text.png: LogicException: Unknown image format" "$work/err"
check "batch prints a summary" grep -q "failed" "$work/err"
check "timings has a row per image" [ "$(wc -l < "$work/t.csv")" -eq "$(( $(ls "$fixtures"/*.png | wc -l) + 2 ))" ]

"$zelka" -O "$work/rep" --report "$work/r.jsonl" "$fixtures/benzene.png" "$work/text.png" > /dev/null 2>&1
check "report has one line per image" [ "$(wc -l < "$work/r.jsonl")" -eq 2 ]
check "report line of a recognized image" sh -c "head -n 1 '$work/r.jsonl' | grep -Eq '^\{\"name\": \"benzene.png\", \"status\": \"ok\", \"error\": null, \"confidence\": [01]\.[0-9]{4}, \"variant\": \"[a-z0-9]+\", \"wall_s\": [0-9.]+, \"cpu_s\": [0-9.]+\}$'"
check "report line of a failed image keeps its error" sh -c "tail -n 1 '$work/r.jsonl' | grep -q '\"name\": \"text.png\", \"status\": \"failed\", \"error\": \"LogicException: Unknown image format\", \"confidence\": 0.0000, \"variant\": null'"
"$zelka" --report "$work/one.jsonl" "$fixtures/benzene.png" > /dev/null 2>&1
check "report of a single image" grep -q '"name": "benzene.png", "status": "ok"' "$work/one.jsonl"
"$zelka" --report "$work/no/such/dir/r.jsonl" "$fixtures/benzene.png" > /dev/null 2> "$work/err"; rc=$?
check "unwritable report fails the run" [ $rc -eq 1 ]
check "unwritable report is named" grep -q "cannot write $work/no/such/dir/r.jsonl" "$work/err"
grep -q '^zelka confidence 0\.[0-9][0-9][0-9]$' "$work/standard.mol" || { echo "FAILED: standard molfile names its confidence"; fail=1; }
[ "$(sed -n 3p "$work/classic.mol")" = "" ] || { echo "FAILED: classic molfile keeps an empty comment line"; fail=1; }
# Pictures in the other formats (told by their bytes, whatever the name)
# and the other outputs.
formats=$fixtures/../formats
for f in "$formats"/benzene.*; do
  "$zelka" --format smiles "$f" > "$work/one.smi" 2> "$work/err"
  check "$(basename "$f") reads as benzene" [ "$(cat "$work/one.smi")" = "$(printf 'c1ccccc1\tbenzene')" ]
done
cp "$formats/benzene.tif" "$work/named-wrongly.png"
"$zelka" "$work/named-wrongly.png" > "$work/o.mol" 2> "$work/err"
check "a TIFF named .png is read as TIFF" grep -q 'M  V30 COUNTS 6 6 0 0 0' "$work/o.mol"
"$zelka" --format smiles "$fixtures/propene.png" > "$work/p.smi"
check "--format smiles is RDKit's canonical SMILES" [ "$(cut -f1 "$work/p.smi")" = "C=CC" ]
"$zelka" --format sdf "$fixtures/benzene.png" > "$work/b.sdf" 2> "$work/err"
check "--format sdf exits 0" [ $? -eq 0 ]
check "SD record: molfile, name, status and confidence fields, end mark" \
  sh -c "grep -A1 -e '^>  <' -e 'M  END' -e '\\$\\$\\$\\$' '$work/b.sdf' | tr '\\n' '|' | grep -Eqx 'M  END\\|>  <name>\\|benzene\\|--\\|>  <status>\\|ok\\|--\\|>  <confidence>\\|[01]\\.[0-9]{3}\\|--\\|\\$\\$\\$\\$\\|'"
"$zelka" -O "$work/sd" --format sdf --sdf "$work/all.sdf" "$fixtures/propene.png" "$work/text.png" "$formats/benzene.jpg" > /dev/null 2> "$work/err"; rc=$?
check "SD batch with a failure exits 1" [ $rc -eq 1 ]
check "-O --format sdf writes NAME.sdf per good image" [ "$(ls "$work/sd" | tr '\n' ' ')" = "benzene.sdf propene.sdf " ]
check "--sdf holds every image in input order" \
  [ "$(grep -A1 '^>  <name>' "$work/all.sdf" | grep -v -e '^>' -e '^--' | tr '\n' ' ')" = "propene text benzene " ]
check "--sdf gives the failed one its status and error" \
  [ "$(grep -A1 -e '^>  <status>' -e '^>  <error>' "$work/all.sdf" | grep -v -e '^>' -e '^--' | tr '\n' '|')" = "ok|failed|LogicException: Unknown image format|ok|" ]
check "records end in \$\$\$\$" [ "$(grep -c '^\$\$\$\$$' "$work/all.sdf")" -eq 3 ]
"$zelka" --format smiles --sdf "$work/two.sdf" "$fixtures/benzene.png" "$fixtures/propene.png" > /dev/null 2> "$work/err"
check "--sdf without -O exits 0" [ $? -eq 0 ]
check "--sdf without -O holds both" [ "$(grep -c '^\$\$\$\$$' "$work/two.sdf")" -eq 2 ]
for args in "--format inchi a.png" "-o $work/x.mol --sdf $work/x.sdf a.png"; do
  # shellcheck disable=SC2086
  "$zelka" $args > /dev/null 2>&1; rc=$?
  check "bad arguments '$args' exit 2" [ $rc -eq 2 ]
done
"$zelka" --format smiles --report "$work/s.jsonl" -O "$work/smi" "$fixtures/propene.png" "$work/text.png" > /dev/null 2>&1
check "report with --format smiles has the SMILES" grep -q '"name": "propene.png", "status": "ok".*"smiles": "C=CC"' "$work/s.jsonl"
check "report with --format smiles: null for a failed one" grep -q '"name": "text.png", "status": "failed".*"smiles": null' "$work/s.jsonl"
check "-O --format smiles writes NAME.smi" [ "$(cat "$work/smi/propene.smi")" = "$(printf 'C=CC\tpropene')" ]

# --all: every structure of a page, one SD record each with its page and box.
page="$fixtures/../pages/page.png"
"$zelka" --all --report "$work/page.jsonl" "$page" > "$work/page.sdf" 2> "$work/err"
check "--all exits 0" [ $? -eq 0 ]
check "--all writes a record per drawing" [ "$(grep -c '^\$\$\$\$$' "$work/page.sdf")" -eq 3 ]
check "--all records are on page 0" [ "$(grep -A1 '^>  <page>' "$work/page.sdf" | grep -c '^0$')" -eq 3 ]
# Boxes "x y width height" in reading order: the two drawings of the top row
# left to right, then the one below.
boxes=$(grep -A1 '^>  <box>' "$work/page.sdf" | grep -v -e '^>' -e '^--' | tr '\n' '|')
check "--all boxes in reading order ($boxes)" sh -c "echo '$boxes' | awk -F'|' '{split(\$1,a,\" \"); split(\$2,b,\" \"); split(\$3,c,\" \"); exit !(NF>=3 && a[2]<400 && b[2]<400 && a[1]<b[1] && c[2]>700 && a[3]>300 && c[4]>150)}'"
check "--all report lists the structures" grep -q '"structures": \[{"page": 0, "box": \[[0-9]*, [0-9]*, [0-9]*, [0-9]*\], "confidence": [0-9.]*, "smiles": ' "$work/page.jsonl"
"$zelka" --all -O "$work/pages" "$page" "$fixtures/benzene.png" 2> "$work/err"
check "--all -O writes NAME.sdf per input" [ "$(grep -c '^\$\$\$\$$' "$work/pages/page.sdf")" -eq 3 ] && [ "$(grep -c '^\$\$\$\$$' "$work/pages/benzene.sdf")" -eq 1 ]
"$zelka" --all --pages 1 "$page" > "$work/p1.sdf" 2> "$work/err"; rc=$?
check "--all past the last page exits 1" [ $rc -eq 1 ]
check "--all past the last page says so" grep -q 'Page 1 is out of range (the file has 1 pages)' "$work/p1.sdf"
for args in "--pages 1-2 a.png" "--dpi 300 a.png" "--all --pages x a.png" "--all --pages 3-1 a.png" "--all --dpi 0 a.png" "--all --format smiles a.png" "--all --sdf x.sdf a.png"; do
  # shellcheck disable=SC2086
  "$zelka" $args > /dev/null 2>&1; rc=$?
  check "bad arguments '$args' exit 2" [ $rc -eq 2 ]
done
# A PDF of the page (and of a second page, a drawing alone) reads as its
# picture: the PDF's pages are the pictures at 96 dpi, img2pdf's default.
if command -v img2pdf > /dev/null 2>&1 && img2pdf "$page" "$fixtures/benzene.png" -o "$work/two.pdf" 2> /dev/null; then
  "$zelka" --all --dpi 96 "$work/two.pdf" > "$work/pdf.sdf" 2> "$work/err"; rc=$?
  if grep -q 'without poppler' "$work/pdf.sdf"; then
    echo "skipped: PDF (zelka built without poppler)"
  else
    check "--all on a PDF exits 0" [ $rc -eq 0 ]
    check "--all on a PDF reads both pages" [ "$(grep -A1 '^>  <page>' "$work/pdf.sdf" | grep -v -e '^>' -e '^--' | tr '\n' ' ')" = "0 0 0 1 " ]
    pngboxes=$(grep -A1 '^>  <box>' "$work/page.sdf" | grep -v -e '^>' -e '^--')
    pdfboxes=$(grep -A1 '^>  <box>' "$work/pdf.sdf" | grep -v -e '^>' -e '^--' | head -n 3)
    check "the PDF's boxes are the picture's within 2 pixels" sh -c "printf '%s\n' '$pngboxes' > '$work/a'; printf '%s\n' '$pdfboxes' > '$work/b'; paste -d' ' '$work/a' '$work/b' | awk '{for(i=1;i<=4;i++){d=\$i-\$(i+4); if(d<-2||d>2) exit 1}}'"
    check "the PDF's molecules are the picture's" [ "$(grep 'COUNTS' "$work/page.sdf")" = "$(grep 'COUNTS' "$work/pdf.sdf" | head -n 3)" ]
    "$zelka" --all --dpi 96 --pages 1- "$work/two.pdf" > "$work/pdf1.sdf" 2> "$work/err"
    check "--pages 1- reads the second page alone" [ "$(grep -A1 '^>  <page>' "$work/pdf1.sdf" | grep -v -e '^>' -e '^--' | tr '\n' ' ')" = "1 " ]
  fi
else
  echo "skipped: PDF (no img2pdf)"
fi

"$zelka" --version | grep -q '^zelka ' || { echo "FAILED: --version"; fail=1; }
"$zelka" --help | grep -q 'usage:' || { echo "FAILED: --help"; fail=1; }
rm -rf "$work"
exit $fail
