#!/usr/bin/perl
# The sources a release is built from, and the record of their commit.
#   source-package.pl commit SOURCE_DIR OUTPUT
#       OUTPUT: one line, the commit the sources are ("<hash>", or "<hash> with changes not
#       committed" when tracked files differ from it). Outside a git checkout, the record an
#       unpacked source package carries (SOURCE_DIR/COMMIT), else "unknown: not built from a
#       git checkout". OUTPUT is rewritten only when that changes.
#   source-package.pl zip SOURCE_DIR FOLDER COMMIT_RECORD OUTPUT
#       OUTPUT: a ZIP of the tracked files of SOURCE_DIR (in a git checkout; otherwise every file
#       but those of .git and of build folders, which hold a CMakeCache.txt) and the record as
#       COMMIT, all under FOLDER/, sorted by name, with one fixed time and no owner: the same
#       bytes from the same sources wherever and whenever it is made.
use strict;
use warnings;
use File::Find;
use IO::Compress::Zip qw($ZipError :zip_method);
use POSIX qw(tzset);

my $fixed_time = 315532800;  # 1980-01-01 00:00:00 UTC, the earliest time a ZIP can hold
my ($mode, $src) = (shift // '', shift // '');
die "usage: $0 commit SOURCE_DIR OUTPUT | zip SOURCE_DIR FOLDER COMMIT_RECORD OUTPUT\n"
  unless ($mode eq 'commit' && @ARGV == 1) || ($mode eq 'zip' && @ARGV == 3);

sub git { my $out = qx(git -C "$src" @_ 2>/dev/null); return $? == 0 ? $out : undef }
# A checkout whose top is SOURCE_DIR itself (not a folder of some other repository).
sub in_checkout {
  my $top = git('rev-parse --show-toplevel') // return 0;
  chomp $top;
  my @a = stat($top);
  my @b = stat($src);
  return @a && @b && $a[0] == $b[0] && $a[1] == $b[1];
}

sub commit_record {
  if (in_checkout()) {
    my $head = git('rev-parse HEAD') // die "$src: no commit\n";
    chomp $head;
    my $changes = git('status --porcelain --untracked-files=no') // '';
    return $changes eq '' ? $head : "$head with changes not committed";
  }
  if (open(my $in, '<', "$src/COMMIT")) {
    my $line = <$in> // '';
    chomp $line;
    return $line if $line ne '';
  }
  return 'unknown: not built from a git checkout';
}

sub tracked_files {
  if (in_checkout()) {
    my $list = git('-c core.quotepath=off ls-files -z') // die "$src: git ls-files failed\n";
    return grep { -f "$src/$_" && !-l "$src/$_" } split(/\0/, $list);
  }
  my @files;
  find({ no_chdir => 1, wanted => sub {
    my $rel = substr($File::Find::name, length($src) + 1);
    if (-d $_ && !-l $_) {
      $File::Find::prune = 1 if $_ ne $src && ($rel eq '.git' || -e "$_/CMakeCache.txt");
      return;
    }
    push @files, $rel if -f $_ && !-l $_;
  } }, $src);
  return @files;
}

if ($mode eq 'commit') {
  my ($output) = @ARGV;
  my $record = commit_record() . "\n";
  if (open(my $old, '<', $output)) {
    local $/;
    exit 0 if <$old> eq $record;
  }
  open(my $out, '>', "$output.new") or die "$output.new: $!\n";
  print $out $record or die "$output.new: $!\n";
  close($out) or die "$output.new: $!\n";
  rename("$output.new", $output) or die "$output: $!\n";
  exit 0;
}

my ($folder, $record, $output) = @ARGV;
$ENV{TZ} = 'UTC';
tzset();
my %entries = map { $_ => "$src/$_" } grep { $_ ne 'COMMIT' } tracked_files();
$entries{COMMIT} = $record;
my $zip;
for my $name (sort keys %entries) {
  my $path = $entries{$name};
  open(my $in, '<:raw', $path) or die "$path: $!\n";
  my $data = do { local $/; <$in> } // '';
  my $perm = -x $path ? 0755 : 0644;
  my @options = (Name => "$folder/$name", Time => $fixed_time, ExtAttr => ((0100000 | $perm) << 16),
                 Method => ZIP_CM_DEFLATE, CanonicalName => 0);
  if ($zip) {
    $zip->newStream(@options) or die "$output: $ZipError\n";
  } else {
    $zip = IO::Compress::Zip->new("$output.new", @options) or die "$output: $ZipError\n";
  }
  $zip->print($data) or die "$output: $ZipError\n" if length $data;
}
$zip->close() or die "$output: $ZipError\n";
# The same bytes as before leave the file (and its time) alone.
if (system('cmp', '-s', "$output.new", $output) == 0) {
  unlink("$output.new");
} else {
  rename("$output.new", $output) or die "$output: $!\n";
}
