INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('1473332', '6883330', 22491609, '123456', 'Mühle am Bach´s Ende', '2')
INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, Eingestellt, Homepage, lat, lon) VALUES ('123456', '52,3', '13,15', 'Mühle am Bach´s Ende', 'Multi', 'Regular', '15.06.2008', 'http://oc.example.org/viewcache.php?cacheid=123456', 'N', 'E')
INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('-7811443', '-3957426', 22491609, '99', 'Süd', '3')
INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, Eingestellt, Homepage, lat, lon) VALUES ('99', '-33,3', '-70,15', 'Süd', 'Unknown Cache', 'Small', '02.01.2010', 'http://oc.example.org/viewcache.php?cacheid=99', 'S', 'W')
