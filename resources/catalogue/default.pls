<1>Электроника<2>SomaFM Groove Salad<3>Pakvel StuDio<4><256Кбит&https://ice1.somafm.com/groovesalad-256-mp3><128Кбит&https://ice1.somafm.com/groovesalad-128-mp3><5>15:12:2026-12:00:00<6>
<1>Электроника<2>SomaFM Drone Zone<3>Pakvel StuDio<4><256Кбит&https://ice1.somafm.com/dronezone-256-mp3><128Кбит&https://ice1.somafm.com/dronezone-128-mp3><5>15:12:2026-12:00:00<6>
<1>Электроника<2>SomaFM Deep Space One<3>Pakvel StuDio<4><128Кбит&https://ice1.somafm.com/deepspaceone-128-mp3><5>15:12:2026-12:00:00<6>
<1>Эклектика<2>Radio Paradise<3>Pakvel StuDio<4><320Кбит&https://stream.radioparadise.com/aac-320><192Кбит&https://stream.radioparadise.com/mp3-192><128Кбит&https://stream.radioparadise.com/mp3-128><5>15:12:2026-12:00:00<6>
<1>Эклектика<2>FIP<3>Pakvel StuDio<4><192Кбит&https://icecast.radiofrance.fr/fip-hifi.aac><128Кбит&https://icecast.radiofrance.fr/fip-midfi.mp3><32Кбит&https://icecast.radiofrance.fr/fip-lofi.mp3><5>15:12:2026-12:00:00<6>
<1>Эклектика<2>KEXP Сиэтл<3>Pakvel StuDio<4><160Кбит&https://kexp.streamguys1.com/kexp160.aac><128Кбит&https://kexp-mp3-128.streamguys1.com/kexp128.mp3><5>15:12:2026-12:00:00<6>
<1>Рок<2>Radio Paradise Rock<3>Pakvel StuDio<4><320Кбит&https://stream.radioparadise.com/rock-320><192Кбит&https://stream.radioparadise.com/rock-192><5>15:12:2026-12:00:00<6>
<1>Рок<2>Наше Радио<3>Pakvel StuDio<4><256Кбит&https://nashe1.hostingradio.ru/nashe-256><128Кбит&https://nashe1.hostingradio.ru/nashe-128.mp3><5>15:12:2026-12:00:00<6>
<1>Рок<2>SomaFM Indie Pop Rocks!<3>Pakvel StuDio<4><128Кбит&https://ice1.somafm.com/indiepop-128-mp3><5>15:12:2026-12:00:00<6>
<1>Россия<2>Европа Плюс<3>Pakvel StuDio<4><256Кбит&http://ep256.hostingradio.ru:8052/europaplus256.mp3><128Кбит&http://ep128.hostingradio.ru:8030/ep128><5>15:12:2026-12:00:00<6>
<1>Россия<2>Радио Маяк<3>Pakvel StuDio<4><192Кбит&http://icecast.vgtrk.cdnvideo.ru/mayakfm_mp3_192kbps><128Кбит&http://icecast.vgtrk.cdnvideo.ru/mayakfm_mp3_128kbps><64Кбит&http://icecast.vgtrk.cdnvideo.ru/mayakfm_mp3_64kbps><5>15:12:2026-12:00:00<6>
<1>Россия<2>Радио Рекорд<3>Pakvel StuDio<4><96Кбит&https://radiorecord.hostingradio.ru/rr_main96.aacp><5>15:12:2026-12:00:00<6>
