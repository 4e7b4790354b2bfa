# annotations.awk HEADER...: every routine's pointer arguments and pointer result carry a source
# annotation (_In_, _Out_opt_, _Ret_maybenull_z_, ...); prints "header: routine: what" for each
# one without.
function trim(t) { gsub(/^[ \t]+|[ \t]+$/, "", t); return t }
function pointer(t) { return t ~ /\*/ || t ~ /(^|[ \t])(LP[A-Z]*|P[A-Z]+|HANDLE|HMODULE|HINSTANCE|BSTR)([ \t]|$)/ }
function annotated(t) { return t ~ /^_(In|Out|Inout|Frees|Ret|Maybenull)[A-Za-z_]*(\([^)]*\))?([ \t]|$)/ }
{
  line = $0
  sub(/\/\*.*\*\//, "", line)
  if (decl == "" && line !~ /__(stdcall|cdecl)[ \t]+[A-Za-z_0-9]+\(/) next
  decl = decl " " line
  if (decl !~ /\);/) next
  d = trim(decl); decl = ""
  # An annotation's own arguments, _Out_writes_z_(n), are not the routine's.
  while (match(d, /_[A-Z][A-Za-z]*(_[A-Za-z]+)*_\([^()]*\)/)) {
    m = substr(d, RSTART, RLENGTH); sub(/\(.*/, "", m)
    d = substr(d, 1, RSTART - 1) m substr(d, RSTART + RLENGTH)
  }
  sub(/^TWINERY1_API[ \t]+/, "", d)
  name = d; sub(/\(.*/, "", name); sub(/.*[ \t*]/, "", name)
  result = d; sub(/__(stdcall|cdecl)[ \t]+[A-Za-z_0-9]+\(.*/, "", result); result = trim(result)
  if (pointer(result) && result !~ /^_Ret_/) print FILENAME ": " name ": the result"
  args = d; sub(/^[^(]*\(/, "", args); sub(/\);.*/, "", args)
  n = split(args, a, ",")
  for (i = 1; i <= n; ++i) {
    t = trim(a[i])
    if (t != "void" && pointer(t) && !annotated(t)) print FILENAME ": " name ": " t
  }
}
