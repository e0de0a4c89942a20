[Tazlon]
Tags=12
1=Read offline, reply at leisure, upload in one go.
2=My other computer is a BBS.
3=This message travelled by modem and arrived intact.
4=Packets in, replies out: the tide of the mail.
5=Carrier lost? Not here: I read it all offline.
6=Tagline under construction - please stand by.
7=Quoting is an art; trimming quotes is a kindness.
8=A QWK packet a day keeps the phone bill away.
9=The sysop is in. The sysop is always in.
10=Sent with Tazlon, the reader that talks back.
11=If it is in the packet, it is in the folder.
12=Some messages sing: this one only speaks.
