<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Contact</name>
    <message>
        <source>По вопросам приобретения обращаться:</source>
        <translation>For purchase enquiries, please contact:</translation>
    </message>
    <message>
        <source>000000, г. Город, ул. Примерная, д. 1</source>
        <translation>1 Example Street, Town, 000000</translation>
    </message>
    <message>
        <source>Кафедра процессов и аппаратов</source>
        <translation>Department of Process Engineering</translation>
    </message>
    <message>
        <source>Ответственный за лабораторный практикум</source>
        <translation>The laboratory course coordinator</translation>
    </message>
    <message>
        <source>E-mail: lab@example.org</source>
        <translation>E-mail: lab@example.org</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>Lab</name>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>u = %1 м/с</source>
        <translation>u = %1 m/s</translation>
    </message>
    <message>
        <source>Скорость потока жидкости в камере во время опыта</source>
        <translation>The liquid&apos;s flow speed in the chamber during the run</translation>
    </message>
    <message>
        <source>d гр идеальной камеры: %1</source>
        <translation>Ideal chamber&apos;s cut size: %1</translation>
    </message>
    <message>
        <source>Граничный диаметр идеальной отстойной камеры при этих настройках: частицы такого и большего диаметра оседают в бункере I целиком. Рассчитан по формуле с точностью до 1 мкм</source>
        <translation>The cut size of an ideal settling chamber at these settings: particles of this diameter and larger all settle in hopper I. Computed from its formula to 1 µm</translation>
    </message>
    <message>
        <source>d 50 % этого опыта в бункере I: %1</source>
        <translation>This run&apos;s 50 % cut in hopper I: %1</translation>
    </message>
    <message>
        <source>Диаметр, частицы которого этот опыт уловил в бункере I ровно наполовину; найден между соседними диаметрами</source>
        <translation>The diameter of which this run caught exactly half in hopper I, found between the neighbouring diameters</translation>
    </message>
    <message>
        <source>не достигнут</source>
        <translation>not reached</translation>
    </message>
    <message>
        <source>%1: %2 частиц, %3 их массы</source>
        <translation>%1: %2 by number, %3 by mass</translation>
    </message>
    <message>
        <source>%1: частиц нет</source>
        <translation>%1: no particles</translation>
    </message>
    <message>
        <source>Доля всех учтённых частиц опыта (ненулевого диаметра, уловленных в бункерах или вышедших из камеры), попавших в эту зону: по числу и по массе</source>
        <translation>The share of all the run&apos;s counted particles (of a diameter above zero, caught in the hoppers or gone through the outlet) that ended in this zone, by number and by mass</translation>
    </message>
    <message>
        <source>Опыт остановлен: в полёте остались %1 из %2</source>
        <translation>Run stopped: %1 of %2 still in flight</translation>
    </message>
    <message>
        <source>Подача окончена: камера опорожняется</source>
        <translation>Feeding over: the chamber is emptying</translation>
    </message>
    <message>
        <source>«стенд»: поток стенда, который у перегородок изгибается вниз и несёт частицы к ним; «идеальный»: идеальная камера, равномерный поток, в котором частицы только оседают</source>
        <translation>“stand”: the stand&apos;s stream, which bends down at the partition walls and carries particles to them; “ideal”: the ideal chamber, a uniform flow in which particles only settle</translation>
    </message>
    <message>
        <source>«стенд»: закон Стокса и переходная зависимость Re от Ar, как на стенде; «стандартное»: стандартная кривая сопротивления шара, Cd = 24/Re·(1 + 0,15·Re^0,687) до Re 1000, выше 0,44</source>
        <translation>“stand”: the Stokes law and the stand&apos;s transitional Re(Ar) correlation; “standard”: the standard drag curve of a sphere, Cd = 24/Re·(1 + 0.15·Re^0.687) up to Re 1000, 0.44 above</translation>
    </message>
    <message>
        <source>Настройки меняются только между опытами</source>
        <translation>Settings change only between runs</translation>
    </message>
    <message>
        <source>Бункер I</source>
        <translation>Hopper I</translation>
    </message>
    <message>
        <source>Бункер II</source>
        <translation>Hopper II</translation>
    </message>
    <message>
        <source>Бункер III</source>
        <translation>Hopper III</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Outlet</translation>
    </message>
    <message>
        <source>Жидкость: следующая</source>
        <translation>Liquid: next</translation>
    </message>
    <message>
        <source>Поворачивает ручку к следующей жидкости</source>
        <translation>Turns the knob to the next liquid</translation>
    </message>
    <message>
        <source>Жидкость: %1</source>
        <translation>Liquid: %1</translation>
    </message>
    <message>
        <source>Выбирает эту жидкость</source>
        <translation>Selects this liquid</translation>
    </message>
    <message>
        <source>Повышает частоту насоса на 5 Гц</source>
        <translation>Raises the pump frequency by 5 Hz</translation>
    </message>
    <message>
        <source>Понижает частоту насоса на 5 Гц</source>
        <translation>Lowers the pump frequency by 5 Hz</translation>
    </message>
    <message>
        <source>Повышает плотность частиц на 50 кг/м³</source>
        <translation>Raises the particle density by 50 kg/m³</translation>
    </message>
    <message>
        <source>Понижает плотность частиц на 50 кг/м³</source>
        <translation>Lowers the particle density by 50 kg/m³</translation>
    </message>
    <message>
        <source>Увеличивает наибольший диаметр частиц на 0,08 мм</source>
        <translation>Increases the largest particle diameter by 0.08 mm</translation>
    </message>
    <message>
        <source>Уменьшает наибольший диаметр частиц на 0,08 мм</source>
        <translation>Decreases the largest particle diameter by 0.08 mm</translation>
    </message>
    <message>
        <source>Показывает на мониторе бункер I</source>
        <translation>Shows hopper I on the monitor</translation>
    </message>
    <message>
        <source>Показывает на мониторе бункер II</source>
        <translation>Shows hopper II on the monitor</translation>
    </message>
    <message>
        <source>Показывает на мониторе бункер III</source>
        <translation>Shows hopper III on the monitor</translation>
    </message>
    <message>
        <source>Показывает на мониторе частицы на выходе</source>
        <translation>Shows the particles at the outlet on the monitor</translation>
    </message>
    <message>
        <source>Не удалось записать опыт в журнал</source>
        <translation>The run could not be written to the journal</translation>
    </message>
    <message>
        <source>Печатать пока нечего: опытов ещё не было</source>
        <translation>Nothing to print yet: no run has been made</translation>
    </message>
    <message>
        <source>%1 мкм</source>
        <translation>%1 µm</translation>
    </message>
    <message>
        <source>Частиц, шт.</source>
        <translation>Particles</translation>
    </message>
    <message>
        <source>Диаметр частиц, мкм</source>
        <translation>Particle diameter, µm</translation>
    </message>
    <message>
        <source>В полёте остались %1 из %2 частиц</source>
        <translation>%1 of %2 particles still in flight</translation>
    </message>
    <message>
        <source>Поток</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>Сопротивление</source>
        <translation>Drag</translation>
    </message>
    <message>
        <source>стенд</source>
        <translation>stand</translation>
    </message>
    <message>
        <source>идеальный</source>
        <translation>ideal</translation>
    </message>
    <message>
        <source>стандартное</source>
        <translation>standard</translation>
    </message>
</context>
<context>
    <name>Stand</name>
    <message>
        <source>Осаждение твёрдых частиц в горизонтальной отстойной камере</source>
        <translation>Settling of solid particles in a horizontal settling chamber</translation>
    </message>
    <message>
        <source>Данная настройка недоступна <byte value="xd"/> в демонстрационном режиме</source>
        <translation>This setting is not available <byte value="xd"/> in the demonstration mode</translation>
    </message>
    <message>
        <source>Настройка недоступна в демонстрационном режиме</source>
        <translation>The setting is not available in the demonstration mode</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Начинает опыт</source>
        <translation>Starts a run</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Останавливает опыт</source>
        <translation>Stops the run</translation>
    </message>
    <message>
        <source>Частота насоса: больше</source>
        <translation>Pump frequency: up</translation>
    </message>
    <message>
        <source>Частота насоса: меньше</source>
        <translation>Pump frequency: down</translation>
    </message>
    <message>
        <source>Плотность частиц: больше</source>
        <translation>Particle density: up</translation>
    </message>
    <message>
        <source>Диаметр частиц: больше</source>
        <translation>Particle diameter: up</translation>
    </message>
    <message>
        <source>Плотность частиц: меньше</source>
        <translation>Particle density: down</translation>
    </message>
    <message>
        <source>Диаметр частиц: меньше</source>
        <translation>Particle diameter: down</translation>
    </message>
    <message>
        <source>На мониторе всегда бункер I</source>
        <translation>The monitor always shows hopper I</translation>
    </message>
    <message>
        <source>Завершает работу программы</source>
        <translation>Ends the program</translation>
    </message>
    <message>
        <source>Лабораторный стенд</source>
        <translation>Laboratory stand</translation>
    </message>
    <message>
        <source>Щелчок по стенду показывает, к кому обращаться</source>
        <translation>A click on the stand shows whom to contact</translation>
    </message>
    <message>
        <source>Результаты опыта: частицы по размерам</source>
        <translation>Run results: particles by size</translation>
    </message>
    <message>
        <source>центробежный</source>
        <translation>centrifugal</translation>
    </message>
    <message>
        <source>Насос</source>
        <translation>Pump</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Сеть</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>ПУСК</source>
        <translation>START</translation>
    </message>
    <message>
        <source>СТОП</source>
        <translation>STOP</translation>
    </message>
    <message>
        <source>Расходомер</source>
        <translation>Flow meter</translation>
    </message>
    <message>
        <source>Q, л/ч</source>
        <translation>Q, l/h</translation>
    </message>
    <message>
        <source>Твёрдые частицы</source>
        <translation>Solid particles</translation>
    </message>
    <message>
        <source>Плотность</source>
        <translation>Density</translation>
    </message>
    <message>
        <source>Диаметр</source>
        <translation>Diameter</translation>
    </message>
    <message>
        <source>ЛАБОРАТОРНЫЙ СТЕНД</source>
        <translation>LABORATORY STAND</translation>
    </message>
    <message>
        <source>Гравитационное осаждение</source>
        <translation>Gravity settling</translation>
    </message>
    <message>
        <source>твёрдых частиц из потока жидкости</source>
        <translation>of solid particles from a liquid flow</translation>
    </message>
    <message>
        <source>ЭВМ</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>Бункер I</source>
        <translation>Hopper I</translation>
    </message>
    <message>
        <source>Бункер II</source>
        <translation>Hopper II</translation>
    </message>
    <message>
        <source>Бункер III</source>
        <translation>Hopper III</translation>
    </message>
    <message>
        <source>Камера осаждения</source>
        <translation>Settling chamber</translation>
    </message>
    <message>
        <source>Вода</source>
        <translation>Water</translation>
    </message>
    <message>
        <source>Масло</source>
        <translation>Oil</translation>
    </message>
    <message>
        <source>Глицерин</source>
        <translation>Glycerin</translation>
    </message>
    <message>
        <source>Гц</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>кг/м³</source>
        <translation>kg/m³</translation>
    </message>
    <message>
        <source>мм</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Жидкость</source>
        <translation>Liquid</translation>
    </message>
    <message>
        <source>ρ = %1 кг/м³</source>
        <translation>ρ = %1 kg/m³</translation>
    </message>
    <message>
        <source>μ = %1 Па·с</source>
        <translation>μ = %1 Pa·s</translation>
    </message>
    <message>
        <source>,</source>
        <extracomment>The decimal mark of the stand&apos;s displays.</extracomment>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>TKVARNEL</name>
    <message>
        <source>Зона I</source>
        <translation>Zone I</translation>
    </message>
    <message>
        <source>Зона II</source>
        <translation>Zone II</translation>
    </message>
    <message>
        <source>Зона III</source>
        <translation>Zone III</translation>
    </message>
    <message>
        <source>На выходе</source>
        <translation>Outlet</translation>
    </message>
    <message>
        <source>Завершение работы</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>kvarnel::TChart</name>
    <message>
        <source>Пока пусто: диаграмма заполняется в конце опыта</source>
        <translation>Empty: the chart fills at the end of a run</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Число частиц по классам размеров: %1</source>
        <translation>Particles by size class: %1</translation>
    </message>
</context>
<context>
    <name>kvarnel::TKVARNEL</name>
    <message>
        <source>Жидкость</source>
        <translation>Liquid</translation>
    </message>
    <message>
        <source>%1, плотность %2 кг/м³, вязкость %3 Па·с</source>
        <translation>%1, density %2 kg/m³, viscosity %3 Pa·s</translation>
    </message>
    <message>
        <source>Частота насоса</source>
        <translation>Pump frequency</translation>
    </message>
    <message>
        <source>%1 Гц</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Плотность частиц</source>
        <translation>Particle density</translation>
    </message>
    <message>
        <source>%1 кг/м³</source>
        <translation>%1 kg/m³</translation>
    </message>
    <message>
        <source>Диаметр частиц</source>
        <translation>Particle diameter</translation>
    </message>
    <message>
        <source>%1 мм</source>
        <translation>%1 mm</translation>
    </message>
    <message>
        <source>Расход</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>%1 л/ч</source>
        <translation>%1 l/h</translation>
    </message>
</context>
<context>
    <name>kvarnel::TLabMode</name>
    <message>
        <source>Размеры частиц: %1</source>
        <translation>Particle sizes: %1</translation>
    </message>
    <message>
        <source>Жидкость: %1, плотность %2 кг/м³, вязкость %3 Па·с</source>
        <translation>Liquid: %1, density %2 kg/m³, viscosity %3 Pa·s</translation>
    </message>
    <message>
        <source>Частицы: плотность %1 кг/м³, наибольший диаметр %2 мм</source>
        <translation>Particles: density %1 kg/m³, largest diameter %2 mm</translation>
    </message>
    <message>
        <source>Насос: частота %1 Гц, расход %2 л/ч</source>
        <translation>Pump: frequency %1 Hz, flow %2 l/h</translation>
    </message>
    <message>
        <source>Опыт остановлен %1, проходов: %2</source>
        <translation>Run stopped %1, passes: %2</translation>
    </message>
    <message>
        <source>Опыт окончен %1, проходов: %2</source>
        <translation>Run ended %1, passes: %2</translation>
    </message>
    <message>
        <source>Сохранять пока нечего: опытов ещё не было</source>
        <translation>Nothing to save yet: no run has been made</translation>
    </message>
    <message>
        <source>Сохранить диаграмму</source>
        <translation>Save the chart</translation>
    </message>
    <message>
        <source>Рисунок PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Не удалось сохранить диаграмму</source>
        <translation>The chart could not be saved</translation>
    </message>
    <message>
        <source>%1: %2; %3: %4</source>
        <translation>%1: %2; %3: %4</translation>
    </message>
</context>
</TS>
