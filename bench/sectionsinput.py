# Writes COUNT uuencoded sections of 512 bytes each to standard output, as
# the section benchmarks decode them: s0.bin, s1.bin, ...
import binascii
import sys

count = int(sys.argv[1])
data = bytes((i * 7 + 3) % 256 for i in range(512))
body = "".join(binascii.b2a_uu(data[j:j + 45], backtick=True).decode() for j in range(0, len(data), 45))
out = sys.stdout
for i in range(count):
    out.write("begin 644 s%d.bin\n%s`\nend\nsize 512\n" % (i, body))
