#!/usr/bin/perl
# finish-image.pl IMAGE
# The last step of a shipped image, after objcopy has stripped it and added its debug link:
# - Nothing trails the last section. The only long section name, ".gnu_debuglink", needs a
#   COFF string table, which objcopy appends after the sections; it moves into the zero fill
#   of the last section's file block (past the section's own bytes), where the header's
#   symbol table pointer finds it, as gdb and the binary tools read it.
# - The header's TimeDateStamp, which symbol servers and crash dumps key an image by, is the
#   reproducible one: the stamp the linker gave the debug directory (lld derives it from the
#   contents), or for an image without one the first four bytes of the SHA-256 of the image
#   with its stamp and checksum left 0. Never 0.
# - A checksum the image carries is made right again.
use strict;
use warnings;
use Digest::SHA qw(sha256);

my $path = shift or die "usage: $0 IMAGE\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
my $image = do { local $/; <$fh> };
sub fail { die "$path: $_[0]\n" }
sub u16 { unpack('v', substr($image, $_[0], 2)) }
sub u32 { unpack('V', substr($image, $_[0], 4)) }
sub put32 { substr($image, $_[0], 4) = pack('V', $_[1]) }

length($image) >= 0x40 && substr($image, 0, 2) eq 'MZ' or fail('not an image');
my $pe = u32(0x3C);
substr($image, $pe, 4) eq "PE\0\0" or fail('no PE signature');
my $coff = $pe + 4;
my $sections = u16($coff + 2);
my $stamp_at = $coff + 4;
my $symbols_at = $coff + 8;
my $optional = $coff + 20;
u16($optional) == 0x10B or fail('not a PE32 image');
my $checksum_at = $optional + 64;
my $table = $optional + u16($coff + 16);

# Sections: [virtual size, virtual address, raw size, raw offset]; the file block that ends last.
my @section;
my $last;
for my $i (0 .. $sections - 1) {
  my $s = $table + 40 * $i;
  push @section, [u32($s + 8), u32($s + 12), u32($s + 16), u32($s + 20)];
  my $end = $section[-1][3] + $section[-1][2];
  $last = $i if $section[-1][2] && (!defined $last || $end > $section[$last][3] + $section[$last][2]);
}
defined $last or fail('no section with file data');
my ($vsize, undef, $rsize, $roffset) = @{$section[$last]};
my $end = $roffset + $rsize;

if (length($image) > $end) {
  my $pointer = u32($symbols_at);
  my $size = length($image) - $end;
  $pointer == $end && u32($coff + 12) == 0 && $size >= 4 && u32($end) == $size
    or fail(sprintf('%d bytes after the last section that are no string table', $size));
  my $room = ($vsize + 3) & ~3;
  $room + $size <= $rsize or fail('no room for the string table in the last section');
  substr($image, $roffset + $room, $size) =~ /^\0*$/ or fail('the last section is not zero-filled');
  substr($image, $roffset + $room, $size) = substr($image, $end, $size);
  substr($image, $end) = '';
  put32($symbols_at, $roffset + $room);
}

# The debug directory's stamp (data directory 6), if any entry carries one.
sub offset_of {
  my ($rva) = @_;
  for my $s (@section) {
    return $s->[3] + $rva - $s->[1] if $rva >= $s->[1] && $rva < $s->[1] + $s->[2];
  }
  return undef;
}
my $stamp = 0;
if (u32($optional + 92) > 6) {
  my ($rva, $size) = (u32($optional + 96 + 48), u32($optional + 96 + 52));
  my $at = $rva ? offset_of($rva) : undef;
  for (my $n = 0; defined $at && !$stamp && ($n + 1) * 28 <= $size; ++$n) {
    $stamp = u32($at + 28 * $n + 4);
  }
}
my $had_checksum = u32($checksum_at) != 0;
put32($checksum_at, 0);
if (!$stamp) {
  put32($stamp_at, 0);
  $stamp = unpack('V', substr(sha256($image), 0, 4)) || 1;
}
put32($stamp_at, $stamp);

if ($had_checksum) {
  # The checksum: the 16-bit one's-complement sum of the image (checksum field 0), plus its length.
  my $sum = 0;
  my $padded = $image . (length($image) % 2 ? "\0" : '');
  for my $word (unpack('v*', $padded)) {
    $sum += $word;
    $sum = ($sum & 0xFFFF) + ($sum >> 16);
  }
  put32($checksum_at, (($sum & 0xFFFF) + length($image)) & 0xFFFFFFFF);
}

seek($fh, 0, 0) or fail("seek: $!");
print $fh $image or fail("write: $!");
truncate($fh, length($image)) or fail("truncate: $!");
close($fh) or fail("close: $!");
