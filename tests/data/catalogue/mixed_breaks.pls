<1>Rock<2>Radio X<3>Pakvel StuDio<4><128 бит&http://a.example/x><64 бит&http://a.example/y><5>05:03:2024-09:07:02<6>
<1>Jazz<2>Smooth
Night<3>someone<4><32 бит&http://b.example/s><5>x<6>

<1>Rock<2>ƒруга€<3>a<4><256 бит&http://c.example/?a=1&b=2><5>t<6>garbage Ш€ line without markers
<1>ѕоп<2>Last<3>a<4><64 бит&http://d.example/><5>t<6>